// The compiler's messages for one WGSL module (errors, warnings and notes), read through the
// layer's compilation-info query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <korvanta/gpu/context.h>

extern "C" {
// Only the Success status is declared here; the callback in compiler_messages ignores the status
// and reads messages whenever the info pointer is non-null. Each enum's Force32 entry keeps it 32
// bits wide.
typedef enum WGPUCompilationInfoRequestStatus {
    WGPUCompilationInfoRequestStatus_Success = 0x00000001,
    WGPUCompilationInfoRequestStatus_Force32 = 0x7FFFFFFF
} WGPUCompilationInfoRequestStatus;

typedef enum WGPUCompilationMessageType {
    WGPUCompilationMessageType_Error = 0x00000001,
    WGPUCompilationMessageType_Warning = 0x00000002,
    WGPUCompilationMessageType_Info = 0x00000003,
    WGPUCompilationMessageType_Force32 = 0x7FFFFFFF
} WGPUCompilationMessageType;

// compiler_messages keeps only type, message and lineNum from each entry; linePos, offset and
// length are dropped.
typedef struct WGPUCompilationMessage {
    WGPUChainedStruct* nextInChain;
    WGPUStringView message;
    WGPUCompilationMessageType type;
    uint64_t lineNum;
    uint64_t linePos;
    uint64_t offset;
    uint64_t length;
} WGPUCompilationMessage;

typedef struct WGPUCompilationInfo {
    WGPUChainedStruct* nextInChain;
    size_t messageCount;
    const WGPUCompilationMessage* messages;
} WGPUCompilationInfo;

// The layer hands both userdata pointers back unchanged; compiler_messages passes its result
// through the first and ignores the second.
typedef void (*WGPUCompilationInfoCallback)(WGPUCompilationInfoRequestStatus status,
                                            const WGPUCompilationInfo* info, void* userdata1,
                                            void* userdata2);

typedef struct WGPUCompilationInfoCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUCompilationInfoCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUCompilationInfoCallbackInfo;

WGPUFuture wgpuShaderModuleGetCompilationInfo(WGPUShaderModule shaderModule,
                                              WGPUCompilationInfoCallbackInfo callbackInfo);
}

namespace quorvanel::gpu::testing {

// One copied compiler message. The type defaults to Info, and `line` takes the message's lineNum.
struct CompilerMessage {
    WGPUCompilationMessageType type = WGPUCompilationMessageType_Info;
    std::uint64_t line = 0;
    std::string text;
};

// Blocks until the query answers: it registers a callback that fills a stack Result, then pumps
// ctx.process_events until the callback sets `done`. With AllowProcessEvents the callback runs
// from inside process_events. `result` stays alive because the function cannot return before the
// callback has run. If the callback never fires, the loop never ends.
inline std::vector<CompilerMessage> compiler_messages(const korvanta::gpu::GpuContext& ctx,
                                                      WGPUShaderModule module) {
    struct Result {
        bool done = false;
        std::vector<CompilerMessage> messages;
    } result;
    WGPUCompilationInfoCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    // The lambda captures nothing, so it converts to a plain function pointer. Its state arrives
    // through userdata1.
    info.callback = [](WGPUCompilationInfoRequestStatus, const WGPUCompilationInfo* compiled,
                       void* user, void*) {
        auto* r = static_cast<Result*>(user);
        // A null info pointer yields an empty list. Each text is copied into an owned std::string
        // so the list outlives the callback.
        for (std::size_t i = 0; compiled != nullptr && i < compiled->messageCount; ++i) {
            const WGPUCompilationMessage& m = compiled->messages[i];
            r->messages.push_back(
                {m.type, m.lineNum, std::string(korvanta::gpu::text_of(m.message))});
        }
        // `done` is set only after every message is appended, so the loop below never returns a
        // partial list.
        r->done = true;
    };
    info.userdata1 = &result;
    wgpuShaderModuleGetCompilationInfo(module, info);
    while (!result.done) {
        ctx.process_events();
    }
    return result.messages;
}

}  // namespace quorvanel::gpu::testing
