// The project's own declarations of the part of the WebGPU C API (webgpu.h) that the program calls,
// for the prebuilt Dawn in the npm package bun-webgpu-linux-x64 0.1.7 (libwebgpu_wrapper.so).
//
// Dawn's numbering and struct layouts move between versions, so every value here was checked
// against THIS build: enum values against the library's own enum-to-text tables (the names it
// prints for each number) and the bun-webgpu 0.1.7 FFI tables; struct layouts against those FFI
// tables and, where a table is missing or disagrees, against what the library writes and accepts
// (tests/gpu/abi_probe.cpp). Where this build differs from other Dawn versions, a short comment
// says so. Only what the program uses is declared; anything else must be checked before adding.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Base types and sentinels -----------------------------------------------------------------

typedef uint64_t WGPUFlags;
// A 32-bit truth value that the struct fields below use where the C API has a boolean, so sizes
// and offsets follow four-byte alignment. A plain C++ bool there would shift every later field.
// Zero is false and 1 is true. It differs from WGPUOptionalBool, which has a third value.
typedef uint32_t WGPUBool;

// Each UNDEFINED sentinel is the all-ones value of its field's width. A count or index left at
// that value asks the library to choose. WGPU_MIP_LEVEL_COUNT_UNDEFINED and
// WGPU_ARRAY_LAYER_COUNT_UNDEFINED in a view descriptor mean "every level or layer from the base
// on". A zero in those fields is read as a count of zero instead.
#define WGPU_ARRAY_LAYER_COUNT_UNDEFINED (UINT32_MAX)
#define WGPU_COPY_STRIDE_UNDEFINED (UINT32_MAX)
// The only valid depthSlice for a colour attachment whose view is not of a 3-D texture. A
// zero-initialised attachment carries 0 here and has to be set to this sentinel explicitly.
#define WGPU_DEPTH_SLICE_UNDEFINED (UINT32_MAX)
// In a limits struct used as requiredLimits, a u32 field at this value asks for nothing in
// particular. A zero there would be read as a number.
#define WGPU_LIMIT_U32_UNDEFINED (UINT32_MAX)
#define WGPU_LIMIT_U64_UNDEFINED (UINT64_MAX)
#define WGPU_MIP_LEVEL_COUNT_UNDEFINED (UINT32_MAX)
#define WGPU_QUERY_SET_INDEX_UNDEFINED (UINT32_MAX)
// Used as a WGPUStringView length, it means "read up to the NUL". text_of in context.h tests for
// it before building a view, and falls back to the terminated string in that case.
#define WGPU_STRLEN (SIZE_MAX)
#define WGPU_WHOLE_MAP_SIZE (SIZE_MAX)
// The size to pass when a binding or vertex or index buffer should cover the rest of the buffer
// from its offset. The u64 width matches those size parameters. WGPU_WHOLE_MAP_SIZE is the size_t
// counterpart for mapping calls.
#define WGPU_WHOLE_SIZE (UINT64_MAX)

// Objects are opaque, reference-counted pointers.
typedef struct WGPUAdapterImpl* WGPUAdapter;
// Every object typedef here has a matching wgpu*Release declaration further down. Handle in
// handles.h names that function as its template argument, so a new object type needs both before
// it can be wrapped.
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
typedef struct WGPUBufferImpl* WGPUBuffer;
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUInstanceImpl* WGPUInstance;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPUQuerySetImpl* WGPUQuerySet;
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUSamplerImpl* WGPUSampler;
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUSurfaceImpl* WGPUSurface;
typedef struct WGPUTextureImpl* WGPUTexture;
typedef struct WGPUTextureViewImpl* WGPUTextureView;

// ---- Enums: chaining, status and callbacks ----------------------------------------------------

// Only the standard range is declared. The bun-webgpu table's 10..12 do not exist in this build,
// and where it puts TextureBindingViewDimensionDescriptor (0x20000) this build has
// CompatibilityModeLimits; the former is 0x20001 here.
typedef enum WGPUSType {
    // The library reads sType from a chain header to learn which struct follows it. A wrong value
    // makes it read that memory as the wrong type. ShaderSourceWGSL is chained under a shader
    // module descriptor.
    WGPUSType_ShaderSourceSPIRV = 0x00000001,
    WGPUSType_ShaderSourceWGSL = 0x00000002,
    WGPUSType_RenderPassMaxDrawCount = 0x00000003,
    WGPUSType_SurfaceSourceMetalLayer = 0x00000004,
    WGPUSType_SurfaceSourceWindowsHWND = 0x00000005,
    // The two window kinds that WindowHandle can describe. Each is chained under a
    // WGPUSurfaceDescriptor through the matching WGPUSurfaceSource struct near the end of this
    // header.
    WGPUSType_SurfaceSourceXlibWindow = 0x00000006,
    WGPUSType_SurfaceSourceWaylandSurface = 0x00000007,
    WGPUSType_SurfaceSourceAndroidNativeWindow = 0x00000008,
    WGPUSType_SurfaceSourceXCBWindow = 0x00000009,
    // Dawn's own sTypes sit in the 0x0005xxxx range. This one heads a WGPUDawnTogglesDescriptor
    // chained under a device descriptor.
    WGPUSType_DawnTogglesDescriptor = 0x0005000A,  // 327690 in the bun-webgpu table
    // Every enum here ends with a Force32 member of 0x7FFFFFFF. This keeps the enum 32 bits wide,
    // so a field of enum type takes the four bytes the library's structs give it.
    WGPUSType_Force32 = 0x7FFFFFFF
} WGPUSType;

// Success is 1, not 0. A result therefore has to be compared with WGPUStatus_Success: a test for
// nonzero would count Error (2) as success too.
typedef enum WGPUStatus {
    WGPUStatus_Success = 0x00000001,
    WGPUStatus_Error = 0x00000002,
    WGPUStatus_Force32 = 0x7FFFFFFF
} WGPUStatus;

// Zero is False, not Undefined. A struct cleared with {} therefore says "false" in any
// OptionalBool field, and a field meant to be left open has to be set to Undefined (2).
typedef enum WGPUOptionalBool {
    WGPUOptionalBool_False = 0x00000000,
    WGPUOptionalBool_True = 0x00000001,
    WGPUOptionalBool_Undefined = 0x00000002,
    WGPUOptionalBool_Force32 = 0x7FFFFFFF
} WGPUOptionalBool;

// There is no zero value, so a callback info built with {} carries no declared mode. With
// AllowProcessEvents a callback runs only inside wgpuInstanceProcessEvents or a wait, on the
// calling thread. This is what lets GpuContext keep its callbacks on the main thread. WaitAnyOnly
// callbacks run only from wgpuInstanceWaitAny. AllowSpontaneous ones may run on any thread.
typedef enum WGPUCallbackMode {
    WGPUCallbackMode_WaitAnyOnly = 0x00000001,
    WGPUCallbackMode_AllowProcessEvents = 0x00000002,
    WGPUCallbackMode_AllowSpontaneous = 0x00000003,
    WGPUCallbackMode_Force32 = 0x7FFFFFFF
} WGPUCallbackMode;

// "CallbackCancelled" is what older Dawn called "InstanceDropped"; same number.
typedef enum WGPURequestAdapterStatus {
    // The adapter argument of the callback means something only with Success. Unavailable means no
    // adapter matched the request options. A handler must cover every value, because a cancelled
    // request still calls back.
    WGPURequestAdapterStatus_Success = 0x00000001,
    WGPURequestAdapterStatus_CallbackCancelled = 0x00000002,
    WGPURequestAdapterStatus_Unavailable = 0x00000003,
    WGPURequestAdapterStatus_Error = 0x00000004,
    WGPURequestAdapterStatus_Force32 = 0x7FFFFFFF
} WGPURequestAdapterStatus;

// No "Unknown" value in this build, unlike the bun-webgpu table.
typedef enum WGPURequestDeviceStatus {
    // Error follows CallbackCancelled directly, so it is 3 here, while the adapter status puts
    // Error at 4. Code that compares these numbers must use the names.
    WGPURequestDeviceStatus_Success = 0x00000001,
    WGPURequestDeviceStatus_CallbackCancelled = 0x00000002,
    WGPURequestDeviceStatus_Error = 0x00000003,
    WGPURequestDeviceStatus_Force32 = 0x7FFFFFFF
} WGPURequestDeviceStatus;

// A mapped range may be read only after Success. Aborted reports a map that was cancelled before
// it finished, for example by unmapping or destroying the buffer. Map callbacks are among those
// that process_events delivers.
typedef enum WGPUMapAsyncStatus {
    WGPUMapAsyncStatus_Success = 0x00000001,
    WGPUMapAsyncStatus_CallbackCancelled = 0x00000002,
    WGPUMapAsyncStatus_Error = 0x00000003,
    WGPUMapAsyncStatus_Aborted = 0x00000004,
    WGPUMapAsyncStatus_Force32 = 0x7FFFFFFF
} WGPUMapAsyncStatus;

// The status handed to a queue work-done callback. Only Success says that the work submitted
// before the request finished on the GPU.
typedef enum WGPUQueueWorkDoneStatus {
    WGPUQueueWorkDoneStatus_Success = 0x00000001,
    WGPUQueueWorkDoneStatus_CallbackCancelled = 0x00000002,
    WGPUQueueWorkDoneStatus_Error = 0x00000003,
    WGPUQueueWorkDoneStatus_Force32 = 0x7FFFFFFF
} WGPUQueueWorkDoneStatus;

// This status says whether popping the scope worked at all. The error that the scope caught comes
// separately, as the WGPUErrorType argument. A Success status with type NoError means the scope
// caught nothing.
typedef enum WGPUPopErrorScopeStatus {
    WGPUPopErrorScopeStatus_Success = 0x00000001,
    WGPUPopErrorScopeStatus_CallbackCancelled = 0x00000002,
    WGPUPopErrorScopeStatus_Error = 0x00000003,
    WGPUPopErrorScopeStatus_Force32 = 0x7FFFFFFF
} WGPUPopErrorScopeStatus;

// A scope pushed with one filter catches only errors of that kind. Others pass to an enclosing
// scope or, with none, to the uncaptured-error callback. Scopes nest as a stack, so pushes and
// pops must pair in reverse order.
typedef enum WGPUErrorFilter {
    WGPUErrorFilter_Validation = 0x00000001,
    WGPUErrorFilter_OutOfMemory = 0x00000002,
    WGPUErrorFilter_Internal = 0x00000003,
    WGPUErrorFilter_Force32 = 0x7FFFFFFF
} WGPUErrorFilter;

// NoError is 1, not 0, so a zeroed WGPUErrorType is not a declared value. Test for NoError by
// name.
typedef enum WGPUErrorType {
    WGPUErrorType_NoError = 0x00000001,
    WGPUErrorType_Validation = 0x00000002,
    WGPUErrorType_OutOfMemory = 0x00000003,
    WGPUErrorType_Internal = 0x00000004,
    WGPUErrorType_Unknown = 0x00000005,
    WGPUErrorType_Force32 = 0x7FFFFFFF
} WGPUErrorType;

// The reason passed to the device-lost callback, and the reason argument of wgpuDeviceForceLoss.
// Destroyed follows the program's own wgpuDeviceDestroy. CallbackCancelled comes when the instance
// goes away first. FailedCreation comes when the device request itself failed. Only the remaining
// reasons describe a device dropped from outside.
typedef enum WGPUDeviceLostReason {
    WGPUDeviceLostReason_Unknown = 0x00000001,
    WGPUDeviceLostReason_Destroyed = 0x00000002,
    WGPUDeviceLostReason_CallbackCancelled = 0x00000003,
    WGPUDeviceLostReason_FailedCreation = 0x00000004,
    WGPUDeviceLostReason_Force32 = 0x7FFFFFFF
} WGPUDeviceLostReason;

// ---- Enums: adapter ---------------------------------------------------------------------------

typedef enum WGPUFeatureLevel {
    // Set in WGPURequestAdapterOptions. Undefined (0), the value {} leaves, is taken as Core.
    // Compatibility admits adapters that offer only the reduced feature set, which GpuContext
    // records in its compatibility flag.
    WGPUFeatureLevel_Undefined = 0x00000000,
    WGPUFeatureLevel_Compatibility = 0x00000001,
    WGPUFeatureLevel_Core = 0x00000002,
    WGPUFeatureLevel_Force32 = 0x7FFFFFFF
} WGPUFeatureLevel;

// Undefined lets the library pick among the adapters. The other two are hints, not guarantees.
typedef enum WGPUPowerPreference {
    WGPUPowerPreference_Undefined = 0x00000000,
    WGPUPowerPreference_LowPower = 0x00000001,
    WGPUPowerPreference_HighPerformance = 0x00000002,
    WGPUPowerPreference_Force32 = 0x7FFFFFFF
} WGPUPowerPreference;

// Read back in WGPUAdapterInfo.backendType and named by backend_name. In the request options,
// Undefined asks for any backend. A specific value limits the search to that one, and can make the
// request answer Unavailable.
typedef enum WGPUBackendType {
    WGPUBackendType_Undefined = 0x00000000,
    WGPUBackendType_Null = 0x00000001,
    WGPUBackendType_WebGPU = 0x00000002,
    WGPUBackendType_D3D11 = 0x00000003,
    WGPUBackendType_D3D12 = 0x00000004,
    WGPUBackendType_Metal = 0x00000005,
    WGPUBackendType_Vulkan = 0x00000006,
    WGPUBackendType_OpenGL = 0x00000007,
    WGPUBackendType_OpenGLES = 0x00000008,
    WGPUBackendType_Force32 = 0x7FFFFFFF
} WGPUBackendType;

typedef enum WGPUAdapterType {
    // There is no zero value. This is why AdapterInfo in context.h starts its type field at
    // WGPUAdapterType_Unknown (4) by name instead of relying on zero.
    WGPUAdapterType_DiscreteGPU = 0x00000001,
    WGPUAdapterType_IntegratedGPU = 0x00000002,
    WGPUAdapterType_CPU = 0x00000003,
    WGPUAdapterType_Unknown = 0x00000004,
    WGPUAdapterType_Force32 = 0x7FFFFFFF
} WGPUAdapterType;

// Standard features 1..0x12 agree with the bun-webgpu table; the Dawn range does not. This build
// leaves 0x50005 unused and has no SubgroupsF16, so from D3D11MultithreadProtected (0x50008) on
// every name sits one lower than in the table. The values below are this build's.
typedef enum WGPUFeatureName {
    // Features go into WGPUDeviceDescriptor.requiredFeatures. Asking for one the adapter lacks
    // makes the device request fail, so each wanted feature is checked first with
    // wgpuAdapterHasFeature. Their values are not bit flags: each is a separate name, and a list
    // holds one entry per feature.
    WGPUFeatureName_DepthClipControl = 0x00000001,
    WGPUFeatureName_Depth32FloatStencil8 = 0x00000002,
    // Needed before a query set of type Timestamp can be made or timestampWrites used in a pass.
    // GpuContext.timestamps records that it was switched on.
    WGPUFeatureName_TimestampQuery = 0x00000003,
    WGPUFeatureName_TextureCompressionBC = 0x00000004,
    WGPUFeatureName_TextureCompressionBCSliced3D = 0x00000005,
    WGPUFeatureName_TextureCompressionETC2 = 0x00000006,
    WGPUFeatureName_TextureCompressionASTC = 0x00000007,
    WGPUFeatureName_TextureCompressionASTCSliced3D = 0x00000008,
    WGPUFeatureName_IndirectFirstInstance = 0x00000009,
    WGPUFeatureName_ShaderF16 = 0x0000000A,
    WGPUFeatureName_RG11B10UfloatRenderable = 0x0000000B,
    WGPUFeatureName_BGRA8UnormStorage = 0x0000000C,
    WGPUFeatureName_Float32Filterable = 0x0000000D,
    WGPUFeatureName_Float32Blendable = 0x0000000E,
    WGPUFeatureName_ClipDistances = 0x0000000F,
    WGPUFeatureName_DualSourceBlending = 0x00000010,
    WGPUFeatureName_Subgroups = 0x00000011,
    WGPUFeatureName_CoreFeaturesAndLimits = 0x00000012,
    // Dawn's extension features start at 0x50000. A lookup from number to name has to cover both
    // ranges, since the numbering jumps from 0x12 to here.
    WGPUFeatureName_DawnInternalUsages = 0x00050000,
    WGPUFeatureName_DawnMultiPlanarFormats = 0x00050001,
    WGPUFeatureName_DawnNative = 0x00050002,
    WGPUFeatureName_ChromiumExperimentalTimestampQueryInsidePasses = 0x00050003,
    WGPUFeatureName_ImplicitDeviceSynchronization = 0x00050004,
    WGPUFeatureName_TransientAttachments = 0x00050006,
    WGPUFeatureName_MSAARenderToSingleSampled = 0x00050007,
    WGPUFeatureName_D3D11MultithreadProtected = 0x00050008,
    WGPUFeatureName_ANGLETextureSharing = 0x00050009,
    WGPUFeatureName_PixelLocalStorageCoherent = 0x0005000A,
    WGPUFeatureName_PixelLocalStorageNonCoherent = 0x0005000B,
    WGPUFeatureName_Unorm16TextureFormats = 0x0005000C,
    WGPUFeatureName_Snorm16TextureFormats = 0x0005000D,
    WGPUFeatureName_MultiPlanarFormatExtendedUsages = 0x0005000E,
    WGPUFeatureName_MultiPlanarFormatP010 = 0x0005000F,
    WGPUFeatureName_HostMappedPointer = 0x00050010,
    WGPUFeatureName_MultiPlanarRenderTargets = 0x00050011,
    WGPUFeatureName_MultiPlanarFormatNv12a = 0x00050012,
    WGPUFeatureName_FramebufferFetch = 0x00050013,
    WGPUFeatureName_BufferMapExtendedUsages = 0x00050014,
    WGPUFeatureName_AdapterPropertiesMemoryHeaps = 0x00050015,
    WGPUFeatureName_AdapterPropertiesD3D = 0x00050016,
    WGPUFeatureName_AdapterPropertiesVk = 0x00050017,
    WGPUFeatureName_R8UnormStorage = 0x00050018,
    WGPUFeatureName_DawnFormatCapabilities = 0x00050019,
    WGPUFeatureName_DawnDrmFormatCapabilities = 0x0005001A,
    WGPUFeatureName_Norm16TextureFormats = 0x0005001B,
    WGPUFeatureName_MultiPlanarFormatNv16 = 0x0005001C,
    WGPUFeatureName_MultiPlanarFormatNv24 = 0x0005001D,
    WGPUFeatureName_MultiPlanarFormatP210 = 0x0005001E,
    WGPUFeatureName_MultiPlanarFormatP410 = 0x0005001F,
    WGPUFeatureName_SharedTextureMemoryVkDedicatedAllocation = 0x00050020,
    WGPUFeatureName_SharedTextureMemoryAHardwareBuffer = 0x00050021,
    WGPUFeatureName_SharedTextureMemoryDmaBuf = 0x00050022,
    WGPUFeatureName_SharedTextureMemoryOpaqueFD = 0x00050023,
    WGPUFeatureName_SharedTextureMemoryZirconHandle = 0x00050024,
    WGPUFeatureName_SharedTextureMemoryDXGISharedHandle = 0x00050025,
    WGPUFeatureName_SharedTextureMemoryD3D11Texture2D = 0x00050026,
    WGPUFeatureName_SharedTextureMemoryIOSurface = 0x00050027,
    WGPUFeatureName_SharedTextureMemoryEGLImage = 0x00050028,
    WGPUFeatureName_SharedFenceVkSemaphoreOpaqueFD = 0x00050029,
    WGPUFeatureName_SharedFenceSyncFD = 0x0005002A,
    WGPUFeatureName_SharedFenceVkSemaphoreZirconHandle = 0x0005002B,
    WGPUFeatureName_SharedFenceDXGISharedHandle = 0x0005002C,
    WGPUFeatureName_SharedFenceMTLSharedEvent = 0x0005002D,
    WGPUFeatureName_SharedBufferMemoryD3D12Resource = 0x0005002E,
    WGPUFeatureName_StaticSamplers = 0x0005002F,
    WGPUFeatureName_YCbCrVulkanSamplers = 0x00050030,
    WGPUFeatureName_ShaderModuleCompilationOptions = 0x00050031,
    WGPUFeatureName_DawnLoadResolveTexture = 0x00050032,
    WGPUFeatureName_DawnPartialLoadResolveTexture = 0x00050033,
    WGPUFeatureName_MultiDrawIndirect = 0x00050034,
    WGPUFeatureName_DawnTexelCopyBufferRowAlignment = 0x00050035,
    WGPUFeatureName_FlexibleTextureViews = 0x00050036,
    WGPUFeatureName_ChromiumExperimentalSubgroupMatrix = 0x00050037,
    WGPUFeatureName_SharedFenceEGLSync = 0x00050038,
    WGPUFeatureName_DawnDeviceAllocatorControl = 0x00050039,
    WGPUFeatureName_TextureFormatsTier1 = 0x0005003A,
    WGPUFeatureName_Force32 = 0x7FFFFFFF
} WGPUFeatureName;

// ---- Enums: textures and samplers -------------------------------------------------------------

// Complete list for this build (standard 0..0x5F, Dawn 0x50000..0x5000D): the surface format choice
// and diagnostics need every name.
typedef enum WGPUTextureFormat {
    // Undefined (0) is also GpuContext.format's value until an output format is chosen. A texture
    // view descriptor with Undefined takes the texture's own format.
    WGPUTextureFormat_Undefined = 0x00000000,
    WGPUTextureFormat_R8Unorm = 0x00000001,
    WGPUTextureFormat_R8Snorm = 0x00000002,
    WGPUTextureFormat_R8Uint = 0x00000003,
    WGPUTextureFormat_R8Sint = 0x00000004,
    WGPUTextureFormat_R16Uint = 0x00000005,
    WGPUTextureFormat_R16Sint = 0x00000006,
    WGPUTextureFormat_R16Float = 0x00000007,
    WGPUTextureFormat_RG8Unorm = 0x00000008,
    WGPUTextureFormat_RG8Snorm = 0x00000009,
    WGPUTextureFormat_RG8Uint = 0x0000000A,
    WGPUTextureFormat_RG8Sint = 0x0000000B,
    WGPUTextureFormat_R32Float = 0x0000000C,
    WGPUTextureFormat_R32Uint = 0x0000000D,
    WGPUTextureFormat_R32Sint = 0x0000000E,
    WGPUTextureFormat_RG16Uint = 0x0000000F,
    WGPUTextureFormat_RG16Sint = 0x00000010,
    WGPUTextureFormat_RG16Float = 0x00000011,
    WGPUTextureFormat_RGBA8Unorm = 0x00000012,
    // Each UnormSrgb value sits directly after its Unorm partner here. RGBA8 gives 0x12 and 0x13,
    // and BGRA8 gives 0x17 and 0x18. The same holds for the BC, ETC2 and ASTC pairs below.
    WGPUTextureFormat_RGBA8UnormSrgb = 0x00000013,
    WGPUTextureFormat_RGBA8Snorm = 0x00000014,
    WGPUTextureFormat_RGBA8Uint = 0x00000015,
    WGPUTextureFormat_RGBA8Sint = 0x00000016,
    // The sRGB variant stores colours encoded, and the GPU converts on write and on sampling. The
    // Unorm one stores them as written. This is the split behind is_srgb and the linear_output
    // argument of choose_surface_format.
    WGPUTextureFormat_BGRA8Unorm = 0x00000017,
    WGPUTextureFormat_BGRA8UnormSrgb = 0x00000018,
    WGPUTextureFormat_RGB10A2Uint = 0x00000019,
    WGPUTextureFormat_RGB10A2Unorm = 0x0000001A,
    WGPUTextureFormat_RG11B10Ufloat = 0x0000001B,
    WGPUTextureFormat_RGB9E5Ufloat = 0x0000001C,
    WGPUTextureFormat_RG32Float = 0x0000001D,
    WGPUTextureFormat_RG32Uint = 0x0000001E,
    WGPUTextureFormat_RG32Sint = 0x0000001F,
    WGPUTextureFormat_RGBA16Uint = 0x00000020,
    WGPUTextureFormat_RGBA16Sint = 0x00000021,
    WGPUTextureFormat_RGBA16Float = 0x00000022,
    WGPUTextureFormat_RGBA32Float = 0x00000023,
    WGPUTextureFormat_RGBA32Uint = 0x00000024,
    WGPUTextureFormat_RGBA32Sint = 0x00000025,
    // Stencil8 through Depth32FloatStencil8 are the depth and stencil formats.
    // Depth32FloatStencil8 needs the feature of the same name.
    WGPUTextureFormat_Stencil8 = 0x00000026,
    WGPUTextureFormat_Depth16Unorm = 0x00000027,
    WGPUTextureFormat_Depth24Plus = 0x00000028,
    WGPUTextureFormat_Depth24PlusStencil8 = 0x00000029,
    WGPUTextureFormat_Depth32Float = 0x0000002A,
    WGPUTextureFormat_Depth32FloatStencil8 = 0x0000002B,
    // The block-compressed families need their texture-compression feature: BC, ETC2 (from 0x3A)
    // or ASTC (from 0x44).
    WGPUTextureFormat_BC1RGBAUnorm = 0x0000002C,
    WGPUTextureFormat_BC1RGBAUnormSrgb = 0x0000002D,
    WGPUTextureFormat_BC2RGBAUnorm = 0x0000002E,
    WGPUTextureFormat_BC2RGBAUnormSrgb = 0x0000002F,
    WGPUTextureFormat_BC3RGBAUnorm = 0x00000030,
    WGPUTextureFormat_BC3RGBAUnormSrgb = 0x00000031,
    WGPUTextureFormat_BC4RUnorm = 0x00000032,
    WGPUTextureFormat_BC4RSnorm = 0x00000033,
    WGPUTextureFormat_BC5RGUnorm = 0x00000034,
    WGPUTextureFormat_BC5RGSnorm = 0x00000035,
    WGPUTextureFormat_BC6HRGBUfloat = 0x00000036,
    WGPUTextureFormat_BC6HRGBFloat = 0x00000037,
    WGPUTextureFormat_BC7RGBAUnorm = 0x00000038,
    WGPUTextureFormat_BC7RGBAUnormSrgb = 0x00000039,
    WGPUTextureFormat_ETC2RGB8Unorm = 0x0000003A,
    WGPUTextureFormat_ETC2RGB8UnormSrgb = 0x0000003B,
    WGPUTextureFormat_ETC2RGB8A1Unorm = 0x0000003C,
    WGPUTextureFormat_ETC2RGB8A1UnormSrgb = 0x0000003D,
    WGPUTextureFormat_ETC2RGBA8Unorm = 0x0000003E,
    WGPUTextureFormat_ETC2RGBA8UnormSrgb = 0x0000003F,
    WGPUTextureFormat_EACR11Unorm = 0x00000040,
    WGPUTextureFormat_EACR11Snorm = 0x00000041,
    WGPUTextureFormat_EACRG11Unorm = 0x00000042,
    WGPUTextureFormat_EACRG11Snorm = 0x00000043,
    WGPUTextureFormat_ASTC4x4Unorm = 0x00000044,
    WGPUTextureFormat_ASTC4x4UnormSrgb = 0x00000045,
    WGPUTextureFormat_ASTC5x4Unorm = 0x00000046,
    WGPUTextureFormat_ASTC5x4UnormSrgb = 0x00000047,
    WGPUTextureFormat_ASTC5x5Unorm = 0x00000048,
    WGPUTextureFormat_ASTC5x5UnormSrgb = 0x00000049,
    WGPUTextureFormat_ASTC6x5Unorm = 0x0000004A,
    WGPUTextureFormat_ASTC6x5UnormSrgb = 0x0000004B,
    WGPUTextureFormat_ASTC6x6Unorm = 0x0000004C,
    WGPUTextureFormat_ASTC6x6UnormSrgb = 0x0000004D,
    WGPUTextureFormat_ASTC8x5Unorm = 0x0000004E,
    WGPUTextureFormat_ASTC8x5UnormSrgb = 0x0000004F,
    WGPUTextureFormat_ASTC8x6Unorm = 0x00000050,
    WGPUTextureFormat_ASTC8x6UnormSrgb = 0x00000051,
    WGPUTextureFormat_ASTC8x8Unorm = 0x00000052,
    WGPUTextureFormat_ASTC8x8UnormSrgb = 0x00000053,
    WGPUTextureFormat_ASTC10x5Unorm = 0x00000054,
    WGPUTextureFormat_ASTC10x5UnormSrgb = 0x00000055,
    WGPUTextureFormat_ASTC10x6Unorm = 0x00000056,
    WGPUTextureFormat_ASTC10x6UnormSrgb = 0x00000057,
    WGPUTextureFormat_ASTC10x8Unorm = 0x00000058,
    WGPUTextureFormat_ASTC10x8UnormSrgb = 0x00000059,
    WGPUTextureFormat_ASTC10x10Unorm = 0x0000005A,
    WGPUTextureFormat_ASTC10x10UnormSrgb = 0x0000005B,
    WGPUTextureFormat_ASTC12x10Unorm = 0x0000005C,
    WGPUTextureFormat_ASTC12x10UnormSrgb = 0x0000005D,
    WGPUTextureFormat_ASTC12x12Unorm = 0x0000005E,
    WGPUTextureFormat_ASTC12x12UnormSrgb = 0x0000005F,
    // Dawn's own formats start at 0x50000 after the standard range ends at 0x5F. format_name must
    // cover both ranges, since a surface may report formats from either.
    WGPUTextureFormat_R16Unorm = 0x00050000,
    WGPUTextureFormat_RG16Unorm = 0x00050001,
    WGPUTextureFormat_RGBA16Unorm = 0x00050002,
    WGPUTextureFormat_R16Snorm = 0x00050003,
    WGPUTextureFormat_RG16Snorm = 0x00050004,
    WGPUTextureFormat_RGBA16Snorm = 0x00050005,
    WGPUTextureFormat_R8BG8Biplanar420Unorm = 0x00050006,
    WGPUTextureFormat_R10X6BG10X6Biplanar420Unorm = 0x00050007,
    WGPUTextureFormat_R8BG8A8Triplanar420Unorm = 0x00050008,
    WGPUTextureFormat_R8BG8Biplanar422Unorm = 0x00050009,
    WGPUTextureFormat_R8BG8Biplanar444Unorm = 0x0005000A,
    WGPUTextureFormat_R10X6BG10X6Biplanar422Unorm = 0x0005000B,
    WGPUTextureFormat_R10X6BG10X6Biplanar444Unorm = 0x0005000C,
    WGPUTextureFormat_External = 0x0005000D,
    WGPUTextureFormat_Force32 = 0x7FFFFFFF
} WGPUTextureFormat;

// A descriptor built with {} carries Undefined here. Setting 2D by name keeps a texture's shape
// from depending on how the library reads that default.
typedef enum WGPUTextureDimension {
    WGPUTextureDimension_Undefined = 0x00000000,
    WGPUTextureDimension_1D = 0x00000001,
    WGPUTextureDimension_2D = 0x00000002,
    WGPUTextureDimension_3D = 0x00000003,
    WGPUTextureDimension_Force32 = 0x7FFFFFFF
} WGPUTextureDimension;

// Used by views and by texture binding layouts. In a binding layout, Undefined takes the default,
// a plain 2-D view.
typedef enum WGPUTextureViewDimension {
    WGPUTextureViewDimension_Undefined = 0x00000000,
    WGPUTextureViewDimension_1D = 0x00000001,
    WGPUTextureViewDimension_2D = 0x00000002,
    WGPUTextureViewDimension_2DArray = 0x00000003,
    WGPUTextureViewDimension_Cube = 0x00000004,
    WGPUTextureViewDimension_CubeArray = 0x00000005,
    WGPUTextureViewDimension_3D = 0x00000006,
    WGPUTextureViewDimension_Force32 = 0x7FFFFFFF
} WGPUTextureViewDimension;

// Colour textures use All. Copies through WGPUTexelCopyTextureInfo name the aspect too, and a
// zeroed one carries Undefined.
typedef enum WGPUTextureAspect {
    WGPUTextureAspect_Undefined = 0x00000000,
    WGPUTextureAspect_All = 0x00000001,
    WGPUTextureAspect_StencilOnly = 0x00000002,
    WGPUTextureAspect_DepthOnly = 0x00000003,
    WGPUTextureAspect_Force32 = 0x7FFFFFFF
} WGPUTextureAspect;

// Set separately for U, V and W. Undefined (0) is what {} leaves, so each axis a sampler uses is
// set by name.
typedef enum WGPUAddressMode {
    WGPUAddressMode_Undefined = 0x00000000,
    WGPUAddressMode_ClampToEdge = 0x00000001,
    WGPUAddressMode_Repeat = 0x00000002,
    WGPUAddressMode_MirrorRepeat = 0x00000003,
    WGPUAddressMode_Force32 = 0x7FFFFFFF
} WGPUAddressMode;

// The nearest and linear choices of the two shared samplers in GpuContext come from this enum.
// Mipmap filtering has its own type below, with the same numbers.
typedef enum WGPUFilterMode {
    WGPUFilterMode_Undefined = 0x00000000,
    WGPUFilterMode_Nearest = 0x00000001,
    WGPUFilterMode_Linear = 0x00000002,
    WGPUFilterMode_Force32 = 0x7FFFFFFF
} WGPUFilterMode;

typedef enum WGPUMipmapFilterMode {
    WGPUMipmapFilterMode_Undefined = 0x00000000,
    WGPUMipmapFilterMode_Nearest = 0x00000001,
    WGPUMipmapFilterMode_Linear = 0x00000002,
    WGPUMipmapFilterMode_Force32 = 0x7FFFFFFF
} WGPUMipmapFilterMode;

// In a sampler descriptor, Undefined means "not a comparison sampler". Any other value makes it
// one, and only a Comparison binding accepts it.
typedef enum WGPUCompareFunction {
    WGPUCompareFunction_Undefined = 0x00000000,
    WGPUCompareFunction_Never = 0x00000001,
    WGPUCompareFunction_Less = 0x00000002,
    WGPUCompareFunction_Equal = 0x00000003,
    WGPUCompareFunction_LessEqual = 0x00000004,
    WGPUCompareFunction_Greater = 0x00000005,
    WGPUCompareFunction_NotEqual = 0x00000006,
    WGPUCompareFunction_GreaterEqual = 0x00000007,
    WGPUCompareFunction_Always = 0x00000008,
    WGPUCompareFunction_Force32 = 0x7FFFFFFF
} WGPUCompareFunction;

// ---- Enums: binding ---------------------------------------------------------------------------

// In the binding-type enums 0 means "this kind of binding is not used" and 1 means "default".
typedef enum WGPUBufferBindingType {
    // Undefined (1) takes the WebGPU default for each kind: Uniform for buffers, Filtering for
    // samplers, Float for textures and WriteOnly for storage textures. A layout entry cleared with
    // {} therefore starts with every kind unused, and exactly one kind is then given a nonzero
    // type.
    WGPUBufferBindingType_BindingNotUsed = 0x00000000,
    WGPUBufferBindingType_Undefined = 0x00000001,
    WGPUBufferBindingType_Uniform = 0x00000002,
    WGPUBufferBindingType_Storage = 0x00000003,
    WGPUBufferBindingType_ReadOnlyStorage = 0x00000004,
    WGPUBufferBindingType_Force32 = 0x7FFFFFFF
} WGPUBufferBindingType;

typedef enum WGPUSamplerBindingType {
    WGPUSamplerBindingType_BindingNotUsed = 0x00000000,
    WGPUSamplerBindingType_Undefined = 0x00000001,
    WGPUSamplerBindingType_Filtering = 0x00000002,
    WGPUSamplerBindingType_NonFiltering = 0x00000003,
    WGPUSamplerBindingType_Comparison = 0x00000004,
    WGPUSamplerBindingType_Force32 = 0x7FFFFFFF
} WGPUSamplerBindingType;

typedef enum WGPUTextureSampleType {
    WGPUTextureSampleType_BindingNotUsed = 0x00000000,
    WGPUTextureSampleType_Undefined = 0x00000001,
    WGPUTextureSampleType_Float = 0x00000002,
    WGPUTextureSampleType_UnfilterableFloat = 0x00000003,
    WGPUTextureSampleType_Depth = 0x00000004,
    WGPUTextureSampleType_Sint = 0x00000005,
    WGPUTextureSampleType_Uint = 0x00000006,
    WGPUTextureSampleType_Force32 = 0x7FFFFFFF
} WGPUTextureSampleType;

typedef enum WGPUStorageTextureAccess {
    WGPUStorageTextureAccess_BindingNotUsed = 0x00000000,
    WGPUStorageTextureAccess_Undefined = 0x00000001,
    WGPUStorageTextureAccess_WriteOnly = 0x00000002,
    WGPUStorageTextureAccess_ReadOnly = 0x00000003,
    WGPUStorageTextureAccess_ReadWrite = 0x00000004,
    WGPUStorageTextureAccess_Force32 = 0x7FFFFFFF
} WGPUStorageTextureAccess;

// ---- Enums: render pipeline -------------------------------------------------------------------

typedef enum WGPUVertexFormat {
    // There is no zero value, so each attribute's format must be set. The byte size follows the
    // name: Float32x2 is 8 bytes and Unorm8x4 is 4. Each attribute's offset plus that size must
    // fit inside the buffer's arrayStride.
    WGPUVertexFormat_Uint8 = 0x00000001,
    WGPUVertexFormat_Uint8x2 = 0x00000002,
    WGPUVertexFormat_Uint8x4 = 0x00000003,
    WGPUVertexFormat_Sint8 = 0x00000004,
    WGPUVertexFormat_Sint8x2 = 0x00000005,
    WGPUVertexFormat_Sint8x4 = 0x00000006,
    WGPUVertexFormat_Unorm8 = 0x00000007,
    WGPUVertexFormat_Unorm8x2 = 0x00000008,
    WGPUVertexFormat_Unorm8x4 = 0x00000009,
    WGPUVertexFormat_Snorm8 = 0x0000000A,
    WGPUVertexFormat_Snorm8x2 = 0x0000000B,
    WGPUVertexFormat_Snorm8x4 = 0x0000000C,
    WGPUVertexFormat_Uint16 = 0x0000000D,
    WGPUVertexFormat_Uint16x2 = 0x0000000E,
    WGPUVertexFormat_Uint16x4 = 0x0000000F,
    WGPUVertexFormat_Sint16 = 0x00000010,
    WGPUVertexFormat_Sint16x2 = 0x00000011,
    WGPUVertexFormat_Sint16x4 = 0x00000012,
    WGPUVertexFormat_Unorm16 = 0x00000013,
    WGPUVertexFormat_Unorm16x2 = 0x00000014,
    WGPUVertexFormat_Unorm16x4 = 0x00000015,
    WGPUVertexFormat_Snorm16 = 0x00000016,
    WGPUVertexFormat_Snorm16x2 = 0x00000017,
    WGPUVertexFormat_Snorm16x4 = 0x00000018,
    WGPUVertexFormat_Float16 = 0x00000019,
    WGPUVertexFormat_Float16x2 = 0x0000001A,
    WGPUVertexFormat_Float16x4 = 0x0000001B,
    WGPUVertexFormat_Float32 = 0x0000001C,
    WGPUVertexFormat_Float32x2 = 0x0000001D,
    WGPUVertexFormat_Float32x3 = 0x0000001E,
    WGPUVertexFormat_Float32x4 = 0x0000001F,
    WGPUVertexFormat_Uint32 = 0x00000020,
    WGPUVertexFormat_Uint32x2 = 0x00000021,
    WGPUVertexFormat_Uint32x3 = 0x00000022,
    WGPUVertexFormat_Uint32x4 = 0x00000023,
    WGPUVertexFormat_Sint32 = 0x00000024,
    WGPUVertexFormat_Sint32x2 = 0x00000025,
    WGPUVertexFormat_Sint32x3 = 0x00000026,
    WGPUVertexFormat_Sint32x4 = 0x00000027,
    WGPUVertexFormat_Unorm10_10_10_2 = 0x00000028,
    WGPUVertexFormat_Unorm8x4BGRA = 0x00000029,
    WGPUVertexFormat_Force32 = 0x7FFFFFFF
} WGPUVertexFormat;

// Vertex advances per vertex and Instance per instance. Undefined is what {} leaves, so a layout
// sets its step mode by name.
typedef enum WGPUVertexStepMode {
    WGPUVertexStepMode_Undefined = 0x00000000,
    WGPUVertexStepMode_Vertex = 0x00000001,
    WGPUVertexStepMode_Instance = 0x00000002,
    WGPUVertexStepMode_Force32 = 0x7FFFFFFF
} WGPUVertexStepMode;

// Both pipeline constructors make triangle lists. A list leaves stripIndexFormat at Undefined,
// since that field applies only to strip topologies.
typedef enum WGPUPrimitiveTopology {
    WGPUPrimitiveTopology_Undefined = 0x00000000,
    WGPUPrimitiveTopology_PointList = 0x00000001,
    WGPUPrimitiveTopology_LineList = 0x00000002,
    WGPUPrimitiveTopology_LineStrip = 0x00000003,
    WGPUPrimitiveTopology_TriangleList = 0x00000004,
    WGPUPrimitiveTopology_TriangleStrip = 0x00000005,
    WGPUPrimitiveTopology_Force32 = 0x7FFFFFFF
} WGPUPrimitiveTopology;

typedef enum WGPUIndexFormat {
    WGPUIndexFormat_Undefined = 0x00000000,
    WGPUIndexFormat_Uint16 = 0x00000001,
    WGPUIndexFormat_Uint32 = 0x00000002,
    WGPUIndexFormat_Force32 = 0x7FFFFFFF
} WGPUIndexFormat;

typedef enum WGPUFrontFace {
    WGPUFrontFace_Undefined = 0x00000000,
    WGPUFrontFace_CCW = 0x00000001,
    WGPUFrontFace_CW = 0x00000002,
    WGPUFrontFace_Force32 = 0x7FFFFFFF
} WGPUFrontFace;

// None is 1, so "no culling", as the pipeline constructors promise, must be written as None and
// not left at zero.
typedef enum WGPUCullMode {
    WGPUCullMode_Undefined = 0x00000000,
    WGPUCullMode_None = 0x00000001,
    WGPUCullMode_Front = 0x00000002,
    WGPUCullMode_Back = 0x00000003,
    WGPUCullMode_Force32 = 0x7FFFFFFF
} WGPUCullMode;

// Applies only with a depth-stencil state whose format has a stencil aspect.
typedef enum WGPUStencilOperation {
    WGPUStencilOperation_Undefined = 0x00000000,
    WGPUStencilOperation_Keep = 0x00000001,
    WGPUStencilOperation_Zero = 0x00000002,
    WGPUStencilOperation_Replace = 0x00000003,
    WGPUStencilOperation_Invert = 0x00000004,
    WGPUStencilOperation_IncrementClamp = 0x00000005,
    WGPUStencilOperation_DecrementClamp = 0x00000006,
    WGPUStencilOperation_IncrementWrap = 0x00000007,
    WGPUStencilOperation_DecrementWrap = 0x00000008,
    WGPUStencilOperation_Force32 = 0x7FFFFFFF
} WGPUStencilOperation;

typedef enum WGPUBlendOperation {
    WGPUBlendOperation_Undefined = 0x00000000,
    WGPUBlendOperation_Add = 0x00000001,
    WGPUBlendOperation_Subtract = 0x00000002,
    WGPUBlendOperation_ReverseSubtract = 0x00000003,
    WGPUBlendOperation_Min = 0x00000004,
    WGPUBlendOperation_Max = 0x00000005,
    WGPUBlendOperation_Force32 = 0x7FFFFFFF
} WGPUBlendOperation;

// A common blend of straight alpha uses Add with srcFactor SrcAlpha and dstFactor
// OneMinusSrcAlpha. Half-transparent white over black then gives 1×0.5 + 0×0.5 = 0.5. The Src1
// factors read a second fragment output and need the DualSourceBlending feature.
typedef enum WGPUBlendFactor {
    WGPUBlendFactor_Undefined = 0x00000000,
    WGPUBlendFactor_Zero = 0x00000001,
    WGPUBlendFactor_One = 0x00000002,
    WGPUBlendFactor_Src = 0x00000003,
    WGPUBlendFactor_OneMinusSrc = 0x00000004,
    WGPUBlendFactor_SrcAlpha = 0x00000005,
    WGPUBlendFactor_OneMinusSrcAlpha = 0x00000006,
    WGPUBlendFactor_Dst = 0x00000007,
    WGPUBlendFactor_OneMinusDst = 0x00000008,
    WGPUBlendFactor_DstAlpha = 0x00000009,
    WGPUBlendFactor_OneMinusDstAlpha = 0x0000000A,
    WGPUBlendFactor_SrcAlphaSaturated = 0x0000000B,
    WGPUBlendFactor_Constant = 0x0000000C,
    WGPUBlendFactor_OneMinusConstant = 0x0000000D,
    WGPUBlendFactor_Src1 = 0x0000000E,
    WGPUBlendFactor_OneMinusSrc1 = 0x0000000F,
    WGPUBlendFactor_Src1Alpha = 0x00000010,
    WGPUBlendFactor_OneMinusSrc1Alpha = 0x00000011,
    WGPUBlendFactor_Force32 = 0x7FFFFFFF
} WGPUBlendFactor;

// ---- Enums: passes and queries ----------------------------------------------------------------

typedef enum WGPULoadOp {
    // Clear fills the attachment with its clearValue before the pass, and Load keeps what is
    // there. UpscalePass::record clears to opaque black, {0, 0, 0, 1}. Undefined, which {} leaves,
    // is not a usable op for a colour attachment.
    WGPULoadOp_Undefined = 0x00000000,
    WGPULoadOp_Load = 0x00000001,
    WGPULoadOp_Clear = 0x00000002,
    WGPULoadOp_Force32 = 0x7FFFFFFF
} WGPULoadOp;

// Store keeps what the pass drew. Discard lets the contents go after the pass, so nothing drawn is
// kept.
typedef enum WGPUStoreOp {
    WGPUStoreOp_Undefined = 0x00000000,
    WGPUStoreOp_Store = 0x00000001,
    WGPUStoreOp_Discard = 0x00000002,
    WGPUStoreOp_Force32 = 0x7FFFFFFF
} WGPUStoreOp;

// There is no zero value. Timestamp sets need the TimestampQuery feature, and each timestamp takes
// one slot.
typedef enum WGPUQueryType {
    WGPUQueryType_Occlusion = 0x00000001,
    WGPUQueryType_Timestamp = 0x00000002,
    WGPUQueryType_Force32 = 0x7FFFFFFF
} WGPUQueryType;

// ---- Enums: surface ---------------------------------------------------------------------------

// Undefined is 0 and Fifo 1 here; Dawn versions without an Undefined value numbered these lower.
typedef enum WGPUPresentMode {
    // present_mode_for maps the configuration's codes 0, 1 and 2 to Fifo, Immediate and Mailbox,
    // which are 1, 3 and 4 here. The code is therefore not the enum value: code 2 yields Mailbox
    // (4). Fifo is the one mode every surface must offer.
    WGPUPresentMode_Undefined = 0x00000000,
    WGPUPresentMode_Fifo = 0x00000001,
    WGPUPresentMode_FifoRelaxed = 0x00000002,
    WGPUPresentMode_Immediate = 0x00000003,
    WGPUPresentMode_Mailbox = 0x00000004,
    WGPUPresentMode_Force32 = 0x7FFFFFFF
} WGPUPresentMode;

// Auto (0), the value {} leaves, lets the library pick among the modes the surface offers.
typedef enum WGPUCompositeAlphaMode {
    WGPUCompositeAlphaMode_Auto = 0x00000000,
    WGPUCompositeAlphaMode_Opaque = 0x00000001,
    WGPUCompositeAlphaMode_Premultiplied = 0x00000002,
    WGPUCompositeAlphaMode_Unpremultiplied = 0x00000003,
    WGPUCompositeAlphaMode_Inherit = 0x00000004,
    WGPUCompositeAlphaMode_Force32 = 0x7FFFFFFF
} WGPUCompositeAlphaMode;

// Six values in this build: the older OutOfMemory and DeviceLost statuses are gone, and Error is 6.
typedef enum WGPUSurfaceGetCurrentTextureStatus {
    // Only the two Success statuses come with a texture. acquire_surface_texture configures the
    // surface again after Suboptimal, Outdated or Lost and asks once more. Any other answer skips
    // the frame.
    WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 0x00000001,
    WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 0x00000002,
    WGPUSurfaceGetCurrentTextureStatus_Timeout = 0x00000003,
    WGPUSurfaceGetCurrentTextureStatus_Outdated = 0x00000004,
    WGPUSurfaceGetCurrentTextureStatus_Lost = 0x00000005,
    WGPUSurfaceGetCurrentTextureStatus_Error = 0x00000006,
    WGPUSurfaceGetCurrentTextureStatus_Force32 = 0x7FFFFFFF
} WGPUSurfaceGetCurrentTextureStatus;

// ---- Flags (64-bit in this build) -------------------------------------------------------------

typedef WGPUFlags WGPUBufferUsage;
// Usage bits combine with |. A read-back buffer is MapRead | CopyDst, 0x1 | 0x8 = 0x9. WebGPU lets
// MapRead pair only with CopyDst, and MapWrite only with CopySrc.
static const WGPUBufferUsage WGPUBufferUsage_None = 0x0000000000000000;
static const WGPUBufferUsage WGPUBufferUsage_MapRead = 0x0000000000000001;
static const WGPUBufferUsage WGPUBufferUsage_MapWrite = 0x0000000000000002;
static const WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x0000000000000004;
static const WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x0000000000000008;
static const WGPUBufferUsage WGPUBufferUsage_Index = 0x0000000000000010;
static const WGPUBufferUsage WGPUBufferUsage_Vertex = 0x0000000000000020;
static const WGPUBufferUsage WGPUBufferUsage_Uniform = 0x0000000000000040;
static const WGPUBufferUsage WGPUBufferUsage_Storage = 0x0000000000000080;
static const WGPUBufferUsage WGPUBufferUsage_Indirect = 0x0000000000000100;
static const WGPUBufferUsage WGPUBufferUsage_QueryResolve = 0x0000000000000200;

// A texture that is drawn into and then copied out needs RenderAttachment | CopySrc = 0x11. One
// that is drawn into and later sampled, as a picture for the upscale pass would be, needs
// RenderAttachment | TextureBinding = 0x14.
typedef WGPUFlags WGPUTextureUsage;
static const WGPUTextureUsage WGPUTextureUsage_None = 0x0000000000000000;
static const WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x0000000000000001;
static const WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x0000000000000002;
static const WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x0000000000000004;
static const WGPUTextureUsage WGPUTextureUsage_StorageBinding = 0x0000000000000008;
static const WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x0000000000000010;

// Visibility of a layout entry. A binding read by both stages is Vertex | Fragment = 0x3.
typedef WGPUFlags WGPUShaderStage;
static const WGPUShaderStage WGPUShaderStage_None = 0x0000000000000000;
static const WGPUShaderStage WGPUShaderStage_Vertex = 0x0000000000000001;
static const WGPUShaderStage WGPUShaderStage_Fragment = 0x0000000000000002;
static const WGPUShaderStage WGPUShaderStage_Compute = 0x0000000000000004;

// All is the four channel bits together, 0x1 | 0x2 | 0x4 | 0x8 = 0xF. The pipeline constructors
// write every channel.
typedef WGPUFlags WGPUColorWriteMask;
static const WGPUColorWriteMask WGPUColorWriteMask_None = 0x0000000000000000;
static const WGPUColorWriteMask WGPUColorWriteMask_Red = 0x0000000000000001;
static const WGPUColorWriteMask WGPUColorWriteMask_Green = 0x0000000000000002;
static const WGPUColorWriteMask WGPUColorWriteMask_Blue = 0x0000000000000004;
static const WGPUColorWriteMask WGPUColorWriteMask_Alpha = 0x0000000000000008;
static const WGPUColorWriteMask WGPUColorWriteMask_All = 0x000000000000000F;

// Read is for buffers made with MapRead and Write for those made with MapWrite. Mapping a buffer
// in a mode its usage lacks fails.
typedef WGPUFlags WGPUMapMode;
static const WGPUMapMode WGPUMapMode_None = 0x0000000000000000;
static const WGPUMapMode WGPUMapMode_Read = 0x0000000000000001;
static const WGPUMapMode WGPUMapMode_Write = 0x0000000000000002;

// ---- Common structs ---------------------------------------------------------------------------

// {NULL, WGPU_STRLEN} is "no string"; {p, WGPU_STRLEN} is a NUL-terminated string at p.
typedef struct WGPUStringView {
    // A non-null data with length 0 is an empty string, unlike the "no string" form. text_of
    // returns an empty view for a null data whatever the length says.
    const char* data;
    size_t length;
} WGPUStringView;

// Extension structs begin with a WGPUChainedStruct member. A pointer to that member therefore also
// points at the whole struct, and sType tells the library which one it is. next links a further
// extension, and null ends the chain.
typedef struct WGPUChainedStruct {
    struct WGPUChainedStruct* next;
    WGPUSType sType;
} WGPUChainedStruct;

// Async calls return one of these. Its id is what wgpuInstanceWaitAny waits on, inside a
// WGPUFutureWaitInfo.
typedef struct WGPUFuture {
    uint64_t id;
} WGPUFuture;

// Channels are doubles. For a unorm target, 0 to 1 spans the full range, and alpha 1 is opaque.
typedef struct WGPUColor {
    double r;
    double g;
    double b;
    double a;
} WGPUColor;

// depthOrArrayLayers is 1 for a single 2-D texture or copy. A {} extent leaves it 0, which
// describes an empty size.
typedef struct WGPUExtent3D {
    uint32_t width;
    uint32_t height;
    uint32_t depthOrArrayLayers;
} WGPUExtent3D;

typedef struct WGPUOrigin3D {
    uint32_t x;
    uint32_t y;
    uint32_t z;
} WGPUOrigin3D;

// ---- Callbacks --------------------------------------------------------------------------------
// Each callback gets two user pointers and is called from wgpuInstanceProcessEvents when its mode
// is AllowProcessEvents. Messages are valid only during the call.

typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                           WGPUStringView message, void* userdata1,
                                           void* userdata2);
// Both user pointers come back exactly as they were set in the callback info. They are the only
// way for the callback to reach the caller's state, such as where to store the device or a flag
// saying the answer came.
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device,
                                          WGPUStringView message, void* userdata1, void* userdata2);
// The device comes by pointer: it may be called while the device is being released.
typedef void (*WGPUDeviceLostCallback)(const WGPUDevice* device, WGPUDeviceLostReason reason,
                                       WGPUStringView message, void* userdata1, void* userdata2);
// Errors caught by an open error scope go to that scope's pop callback instead, and never reach
// this one.
typedef void (*WGPUUncapturedErrorCallback)(const WGPUDevice* device, WGPUErrorType type,
                                            WGPUStringView message, void* userdata1,
                                            void* userdata2);
// No buffer is passed, so the user pointers must say which buffer finished mapping.
typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message,
                                      void* userdata1, void* userdata2);
// Takes a message in this build, which newer Dawn added and the bun-webgpu table lacks.
typedef void (*WGPUQueueWorkDoneCallback)(WGPUQueueWorkDoneStatus status, WGPUStringView message,
                                          void* userdata1, void* userdata2);
// Runs once per pop, with the status of the pop and the type and message of the first error the
// scope caught, or NoError.
typedef void (*WGPUPopErrorScopeCallback)(WGPUPopErrorScopeStatus status, WGPUErrorType type,
                                          WGPUStringView message, void* userdata1, void* userdata2);

// The same five fields appear in each callback info below: a chain, the mode, the function and the
// two user pointers. With AllowProcessEvents the caller keeps calling wgpuInstanceProcessEvents,
// or waits on the returned future, until the callback has run.
typedef struct WGPURequestAdapterCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPURequestAdapterCallback callback;
    void* userdata1;
    void* userdata2;
} WGPURequestAdapterCallbackInfo;

typedef struct WGPURequestDeviceCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPURequestDeviceCallback callback;
    void* userdata1;
    void* userdata2;
} WGPURequestDeviceCallbackInfo;

// Embedded in the device descriptor. Its user pointers must stay valid for as long as the device
// can report a loss, which is why GpuContext shares its lost flag with the callback.
typedef struct WGPUDeviceLostCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUDeviceLostCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUDeviceLostCallbackInfo;

// No mode: uncaptured errors are reported as they happen, on the thread that caused them.
typedef struct WGPUUncapturedErrorCallbackInfo {
    // Whatever this callback writes may be touched from another thread, so it should be an atomic
    // or be guarded.
    WGPUChainedStruct* nextInChain;
    WGPUUncapturedErrorCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUUncapturedErrorCallbackInfo;

typedef struct WGPUBufferMapCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUBufferMapCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUBufferMapCallbackInfo;

typedef struct WGPUQueueWorkDoneCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUQueueWorkDoneCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUQueueWorkDoneCallbackInfo;

typedef struct WGPUPopErrorScopeCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUPopErrorScopeCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUPopErrorScopeCallbackInfo;

// ---- Instance and adapter ---------------------------------------------------------------------

// This build's layout (it changed often across Dawn): the capabilities sit inline, and
// wgpuGetInstanceCapabilities fills them with timedWaitAnyEnable at 8 and the count at 16.
typedef struct WGPUChainedStructOut {
    // The output form of a chain header, with a non-const next, for structs the library fills in.
    struct WGPUChainedStructOut* next;
    WGPUSType sType;
} WGPUChainedStructOut;

typedef struct WGPUInstanceCapabilities {
    WGPUChainedStructOut* nextInChain;
    WGPUBool timedWaitAnyEnable;
    size_t timedWaitAnyMaxCount;
} WGPUInstanceCapabilities;

// The capabilities are a member, not a pointer: 8 bytes of chain pointer plus the 24-byte
// capabilities make 32.
typedef struct WGPUInstanceDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUInstanceCapabilities capabilities;
} WGPUInstanceDescriptor;

// Only the first two values are the same across Dawn versions; the rest say the wait can't be done.
typedef enum WGPUWaitStatus {
    // TimedOut means the timeout passed before any of the futures completed. Which future
    // completed on Success is read from each wait info's completed field.
    WGPUWaitStatus_Success = 0x00000001,
    WGPUWaitStatus_TimedOut = 0x00000002,
    WGPUWaitStatus_Force32 = 0x7FFFFFFF
} WGPUWaitStatus;

// The library sets completed. The 8-byte id is followed by the 4-byte truth value and 4 bytes of
// padding, 16 in all.
typedef struct WGPUFutureWaitInfo {
    WGPUFuture future;
    WGPUBool completed;
} WGPUFutureWaitInfo;

// compatibleSurface, when set to the window's surface, restricts the search to adapters that can
// present to it. forceFallbackAdapter asks for a fallback adapter, typically one that runs on the
// CPU. Size: 8 + 4 × 4 + 8 = 32.
typedef struct WGPURequestAdapterOptions {
    WGPUChainedStruct* nextInChain;
    WGPUFeatureLevel featureLevel;
    WGPUPowerPreference powerPreference;
    WGPUBool forceFallbackAdapter;
    WGPUBackendType backendType;
    WGPUSurface compatibleSurface;
} WGPURequestAdapterOptions;

// Strings are owned by the library: free with wgpuAdapterInfoFreeMembers.
typedef struct WGPUAdapterInfo {
    // The four strings point into memory the library owns until wgpuAdapterInfoFreeMembers.
    // AdapterInfo in context.h holds std::string copies, which stay valid after that call.
    WGPUChainedStruct* nextInChain;
    WGPUStringView vendor;
    WGPUStringView architecture;
    WGPUStringView device;
    WGPUStringView description;
    WGPUBackendType backendType;
    WGPUAdapterType adapterType;
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t subgroupMinSize;
    uint32_t subgroupMaxSize;
} WGPUAdapterInfo;

// Ends at maxImmediateSize (152 bytes). The bun-webgpu table also lists four compatibility-mode
// storage limits after it; this build writes none of them (they live in a chained struct here).
typedef struct WGPULimits {
    // Layout: fourteen u32 fields after the 8-byte pointer end at 64, where the two u64 binding
    // sizes start. After the next three u32 fields, 4 bytes of padding put maxBufferSize at 96.
    // Twelve u32 fields then end the struct at 152. Used as requiredLimits, each field not being
    // asked for should hold its width's UNDEFINED sentinel, since any number there is read as a
    // request.
    WGPUChainedStruct* nextInChain;
    uint32_t maxTextureDimension1D;
    uint32_t maxTextureDimension2D;
    uint32_t maxTextureDimension3D;
    uint32_t maxTextureArrayLayers;
    uint32_t maxBindGroups;
    uint32_t maxBindGroupsPlusVertexBuffers;
    uint32_t maxBindingsPerBindGroup;
    uint32_t maxDynamicUniformBuffersPerPipelineLayout;
    uint32_t maxDynamicStorageBuffersPerPipelineLayout;
    uint32_t maxSampledTexturesPerShaderStage;
    uint32_t maxSamplersPerShaderStage;
    uint32_t maxStorageBuffersPerShaderStage;
    uint32_t maxStorageTexturesPerShaderStage;
    uint32_t maxUniformBuffersPerShaderStage;
    uint64_t maxUniformBufferBindingSize;
    uint64_t maxStorageBufferBindingSize;
    uint32_t minUniformBufferOffsetAlignment;
    uint32_t minStorageBufferOffsetAlignment;
    uint32_t maxVertexBuffers;
    uint64_t maxBufferSize;
    uint32_t maxVertexAttributes;
    uint32_t maxVertexBufferArrayStride;
    uint32_t maxInterStageShaderVariables;
    uint32_t maxColorAttachments;
    uint32_t maxColorAttachmentBytesPerSample;
    uint32_t maxComputeWorkgroupStorageSize;
    uint32_t maxComputeInvocationsPerWorkgroup;
    uint32_t maxComputeWorkgroupSizeX;
    uint32_t maxComputeWorkgroupSizeY;
    uint32_t maxComputeWorkgroupSizeZ;
    uint32_t maxComputeWorkgroupsPerDimension;
    uint32_t maxImmediateSize;
} WGPULimits;

// The array is owned by the library: free with wgpuSupportedFeaturesFreeMembers.
typedef struct WGPUSupportedFeatures {
    // A count followed by a pointer into memory the library owns until
    // wgpuSupportedFeaturesFreeMembers.
    size_t featureCount;
    const WGPUFeatureName* features;
} WGPUSupportedFeatures;

// ---- Device -----------------------------------------------------------------------------------

typedef struct WGPUQueueDescriptor {
    // Embedded in the device descriptor, not pointed to. Only its label is set.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUQueueDescriptor;

// Dawn's toggles, chained to a device descriptor: names of behaviours switched on or off.
typedef struct WGPUDawnTogglesDescriptor {
    // Chained under a device descriptor through its leading chain member, whose sType is
    // DawnTogglesDescriptor. Each list is an array of NUL-terminated toggle names with its count.
    WGPUChainedStruct chain;
    size_t enabledToggleCount;
    const char* const* enabledToggles;
    size_t disabledToggleCount;
    const char* const* disabledToggles;
} WGPUDawnTogglesDescriptor;

// Size check: 8 + 16 label + 8 + 8 + 8 + 24 queue + 40 lost-callback info + 32 error-callback info
// = 144. Both callback infos are members, so the device takes their user pointers from here.
typedef struct WGPUDeviceDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t requiredFeatureCount;
    const WGPUFeatureName* requiredFeatures;
    const WGPULimits* requiredLimits;
    WGPUQueueDescriptor defaultQueue;
    WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
    WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
} WGPUDeviceDescriptor;

// ---- Buffer -----------------------------------------------------------------------------------

typedef struct WGPUBufferDescriptor {
    // Layout: the truth value at 40 is padded out to 48. WebGPU requires the size to be a multiple
    // of 4 when the buffer is mapped at creation.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUBufferUsage usage;
    uint64_t size;
    WGPUBool mappedAtCreation;
} WGPUBufferDescriptor;

// ---- Texture, view and sampler ----------------------------------------------------------------

typedef struct WGPUTextureDescriptor {
    // A plain texture has mipLevelCount 1 and sampleCount 1. A {} descriptor leaves both at 0, so
    // they are set explicitly. viewFormats lists the other formats views of it may take, and can
    // be empty.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUTextureUsage usage;
    WGPUTextureDimension dimension;
    WGPUExtent3D size;
    WGPUTextureFormat format;
    uint32_t mipLevelCount;
    uint32_t sampleCount;
    size_t viewFormatCount;
    const WGPUTextureFormat* viewFormats;
} WGPUTextureDescriptor;

// usage (last) narrows the view's usage; 0 means "all of the texture's".
typedef struct WGPUTextureViewDescriptor {
    // Format and dimension Undefined take the texture's own. The counts need
    // WGPU_MIP_LEVEL_COUNT_UNDEFINED and WGPU_ARRAY_LAYER_COUNT_UNDEFINED for "all", because a {}
    // descriptor's zeros ask for no levels. Passing NULL to wgpuTextureCreateView gives a view of
    // the whole texture without these fields.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUTextureFormat format;
    WGPUTextureViewDimension dimension;
    uint32_t baseMipLevel;
    uint32_t mipLevelCount;
    uint32_t baseArrayLayer;
    uint32_t arrayLayerCount;
    WGPUTextureAspect aspect;
    WGPUTextureUsage usage;
} WGPUTextureViewDescriptor;

// Layout: 24 bytes of chain and label, six enums to 48, two floats to 56, compare to 60 and
// maxAnisotropy to 62, padded to 64. A {} descriptor leaves lodMaxClamp at 0, which limits
// sampling to the first level. maxAnisotropy 1 means no anisotropic filtering.
typedef struct WGPUSamplerDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUAddressMode addressModeU;
    WGPUAddressMode addressModeV;
    WGPUAddressMode addressModeW;
    WGPUFilterMode magFilter;
    WGPUFilterMode minFilter;
    WGPUMipmapFilterMode mipmapFilter;
    float lodMinClamp;
    float lodMaxClamp;
    WGPUCompareFunction compare;
    uint16_t maxAnisotropy;
} WGPUSamplerDescriptor;

// ---- Bind groups and layouts ------------------------------------------------------------------

typedef struct WGPUBufferBindingLayout {
    // minBindingSize 0 defers the size check to draw time. hasDynamicOffset makes the bind group
    // take an offset at each SetBindGroup call.
    WGPUChainedStruct* nextInChain;
    WGPUBufferBindingType type;
    WGPUBool hasDynamicOffset;
    uint64_t minBindingSize;
} WGPUBufferBindingLayout;

typedef struct WGPUSamplerBindingLayout {
    WGPUChainedStruct* nextInChain;
    WGPUSamplerBindingType type;
} WGPUSamplerBindingLayout;

// multisampled stays false for an ordinary sampled texture. The sample type must match how the
// shader declares the texture.
typedef struct WGPUTextureBindingLayout {
    WGPUChainedStruct* nextInChain;
    WGPUTextureSampleType sampleType;
    WGPUTextureViewDimension viewDimension;
    WGPUBool multisampled;
} WGPUTextureBindingLayout;

typedef struct WGPUStorageTextureBindingLayout {
    WGPUChainedStruct* nextInChain;
    WGPUStorageTextureAccess access;
    WGPUTextureFormat format;
    WGPUTextureViewDimension viewDimension;
} WGPUStorageTextureBindingLayout;

// Exactly one of the four layouts is used; the others keep type 0 (BindingNotUsed).
// bindingArraySize sits where the bun-webgpu table has padding; 0 means "not an array" either way.
typedef struct WGPUBindGroupLayoutEntry {
    // Layout: binding at 8, then padding so that the 64-bit visibility sits at 16.
    // bindingArraySize sits at 24, and the four sub-layouts start at 32. Their sizes of 24, 16, 24
    // and 24 bring the entry to 120.
    WGPUChainedStruct* nextInChain;
    uint32_t binding;
    WGPUShaderStage visibility;
    uint32_t bindingArraySize;
    WGPUBufferBindingLayout buffer;
    WGPUSamplerBindingLayout sampler;
    WGPUTextureBindingLayout texture;
    WGPUStorageTextureBindingLayout storageTexture;
} WGPUBindGroupLayoutEntry;

typedef struct WGPUBindGroupLayoutDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t entryCount;
    const WGPUBindGroupLayoutEntry* entries;
} WGPUBindGroupLayoutDescriptor;

// Exactly one of buffer, sampler and textureView is set for each entry, matching the layout entry
// with the same binding. For a buffer, size may be WGPU_WHOLE_SIZE for the rest of it. A {} entry
// leaves size at 0.
typedef struct WGPUBindGroupEntry {
    WGPUChainedStruct* nextInChain;
    uint32_t binding;
    WGPUBuffer buffer;
    uint64_t offset;
    uint64_t size;
    WGPUSampler sampler;
    WGPUTextureView textureView;
} WGPUBindGroupEntry;

typedef struct WGPUBindGroupDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUBindGroupLayout layout;
    size_t entryCount;
    const WGPUBindGroupEntry* entries;
} WGPUBindGroupDescriptor;

// immediateSize (last) is newer than most published headers; keep it 0.
typedef struct WGPUPipelineLayoutDescriptor {
    // Element i of bindGroupLayouts serves @group(i) in the shaders. The order of the array is
    // therefore the group numbering.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t bindGroupLayoutCount;
    const WGPUBindGroupLayout* bindGroupLayouts;
    uint32_t immediateSize;
} WGPUPipelineLayoutDescriptor;

// ---- Shader module ----------------------------------------------------------------------------

// The source is chained: nextInChain points at a WGPUShaderSourceWGSL's chain.
typedef struct WGPUShaderModuleDescriptor {
    // create_wgsl_module points nextInChain at a WGPUShaderSourceWGSL whose chain carries sType
    // ShaderSourceWGSL. The label only names the module in messages.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUShaderModuleDescriptor;

// The code is a string view, so the source needs no terminating NUL when its exact length is
// given, as view_of does.
typedef struct WGPUShaderSourceWGSL {
    WGPUChainedStruct chain;
    WGPUStringView code;
} WGPUShaderSourceWGSL;

// ---- Render pipeline --------------------------------------------------------------------------

// Sets a WGSL override by name (or by numeric id as text).
typedef struct WGPUConstantEntry {
    // The key names a WGSL override, and the value is a double, converted to the override's type.
    WGPUChainedStruct* nextInChain;
    WGPUStringView key;
    double value;
} WGPUConstantEntry;

// Starts with nextInChain in this build; older Dawn began with format.
typedef struct WGPUVertexAttribute {
    // shaderLocation matches the @location of the vertex input. Layout: 8, then format at 8 and
    // padding to the offset at 16, then location at 24, padded to 32.
    WGPUChainedStruct* nextInChain;
    WGPUVertexFormat format;
    uint64_t offset;
    uint32_t shaderLocation;
} WGPUVertexAttribute;

// nextInChain then stepMode first; older Dawn began with arrayStride.
typedef struct WGPUVertexBufferLayout {
    WGPUChainedStruct* nextInChain;
    WGPUVertexStepMode stepMode;
    uint64_t arrayStride;
    size_t attributeCount;
    const WGPUVertexAttribute* attributes;
} WGPUVertexBufferLayout;

// The full-screen pipeline leaves bufferCount at 0, and the vertex stage builds its triangle from
// the vertex index. The entry point is a string view naming the WGSL function.
typedef struct WGPUVertexState {
    WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    const WGPUConstantEntry* constants;
    size_t bufferCount;
    const WGPUVertexBufferLayout* buffers;
} WGPUVertexState;

// unclippedDepth needs the DepthClipControl feature. It stays false otherwise.
typedef struct WGPUPrimitiveState {
    WGPUChainedStruct* nextInChain;
    WGPUPrimitiveTopology topology;
    WGPUIndexFormat stripIndexFormat;
    WGPUFrontFace frontFace;
    WGPUCullMode cullMode;
    WGPUBool unclippedDepth;
} WGPUPrimitiveState;

typedef struct WGPUStencilFaceState {
    WGPUCompareFunction compare;
    WGPUStencilOperation failOp;
    WGPUStencilOperation depthFailOp;
    WGPUStencilOperation passOp;
} WGPUStencilFaceState;

// depthWriteEnabled is an OptionalBool (True is 1, as a plain WGPUBool would be).
typedef struct WGPUDepthStencilState {
    // Pointed to from the pipeline descriptor. A null pointer means no depth or stencil at all, as
    // both pipeline constructors use.
    WGPUChainedStruct* nextInChain;
    WGPUTextureFormat format;
    WGPUOptionalBool depthWriteEnabled;
    WGPUCompareFunction depthCompare;
    WGPUStencilFaceState stencilFront;
    WGPUStencilFaceState stencilBack;
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    int32_t depthBias;
    float depthBiasSlopeScale;
    float depthBiasClamp;
} WGPUDepthStencilState;

// count 1 is single-sampled. mask 0xFFFFFFFF keeps every sample, while the 0 that {} leaves would
// cover none.
typedef struct WGPUMultisampleState {
    WGPUChainedStruct* nextInChain;
    uint32_t count;
    uint32_t mask;
    WGPUBool alphaToCoverageEnabled;
} WGPUMultisampleState;

typedef struct WGPUBlendComponent {
    WGPUBlendOperation operation;
    WGPUBlendFactor srcFactor;
    WGPUBlendFactor dstFactor;
} WGPUBlendComponent;

typedef struct WGPUBlendState {
    WGPUBlendComponent color;
    WGPUBlendComponent alpha;
} WGPUBlendState;

// A null blend replaces the target's contents with the fragment's output. writeMask selects which
// channels are written.
typedef struct WGPUColorTargetState {
    WGPUChainedStruct* nextInChain;
    WGPUTextureFormat format;
    const WGPUBlendState* blend;
    WGPUColorWriteMask writeMask;
} WGPUColorTargetState;

// Pointed to from the pipeline descriptor. targets[i] receives the fragment output at
// @location(i).
typedef struct WGPUFragmentState {
    WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    const WGPUConstantEntry* constants;
    size_t targetCount;
    const WGPUColorTargetState* targets;
} WGPUFragmentState;

// layout NULL: derived from the shaders; read it back with wgpuRenderPipelineGetBindGroupLayout.
typedef struct WGPURenderPipelineDescriptor {
    // Size check: 8 + 16 label + 8 layout + 64 vertex + 32 primitive + 8 + 24 multisample + 8
    // fragment pointer = 168.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUPipelineLayout layout;
    WGPUVertexState vertex;
    WGPUPrimitiveState primitive;
    const WGPUDepthStencilState* depthStencil;
    WGPUMultisampleState multisample;
    const WGPUFragmentState* fragment;
} WGPURenderPipelineDescriptor;

// ---- Query set --------------------------------------------------------------------------------

typedef struct WGPUQuerySetDescriptor {
    // A pass with timestamps at both ends uses two slots, so count is at least twice the number of
    // timed passes.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUQueryType type;
    uint32_t count;
} WGPUQuerySetDescriptor;

// ---- Command encoder and render pass ----------------------------------------------------------

typedef struct WGPUCommandEncoderDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUCommandEncoderDescriptor;

typedef struct WGPUCommandBufferDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUCommandBufferDescriptor;

// depthSlice must be WGPU_DEPTH_SLICE_UNDEFINED unless the view is of a 3-D texture.
typedef struct WGPURenderPassColorAttachment {
    // resolveTarget stays null unless the view is multisampled. Layout: 8, view at 8, depthSlice
    // at 16 and padding, resolveTarget at 24, the two ops at 32, then the 32-byte colour, 72 in
    // all.
    WGPUChainedStruct* nextInChain;
    WGPUTextureView view;
    uint32_t depthSlice;
    WGPUTextureView resolveTarget;
    WGPULoadOp loadOp;
    WGPUStoreOp storeOp;
    WGPUColor clearValue;
} WGPURenderPassColorAttachment;

// For a depth-only format the stencil ops stay Undefined.
typedef struct WGPURenderPassDepthStencilAttachment {
    // depthReadOnly and stencilReadOnly make the pass leave that aspect untouched, and its load
    // and store ops then stay Undefined.
    WGPUChainedStruct* nextInChain;
    WGPUTextureView view;
    WGPULoadOp depthLoadOp;
    WGPUStoreOp depthStoreOp;
    float depthClearValue;
    WGPUBool depthReadOnly;
    WGPULoadOp stencilLoadOp;
    WGPUStoreOp stencilStoreOp;
    uint32_t stencilClearValue;
    WGPUBool stencilReadOnly;
} WGPURenderPassDepthStencilAttachment;

// Has nextInChain in this build; older Dawn began with querySet.
typedef struct WGPUPassTimestampWrites {
    // Each index is a slot in querySet. WGPU_QUERY_SET_INDEX_UNDEFINED leaves that end of the pass
    // untimed.
    WGPUChainedStruct* nextInChain;
    WGPUQuerySet querySet;
    uint32_t beginningOfPassWriteIndex;
    uint32_t endOfPassWriteIndex;
} WGPUPassTimestampWrites;

// A null depthStencilAttachment and null timestampWrites mean none. The colour attachments array
// is indexed like the fragment state's targets.
typedef struct WGPURenderPassDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t colorAttachmentCount;
    const WGPURenderPassColorAttachment* colorAttachments;
    const WGPURenderPassDepthStencilAttachment* depthStencilAttachment;
    WGPUQuerySet occlusionQuerySet;
    const WGPUPassTimestampWrites* timestampWrites;
} WGPURenderPassDescriptor;

// bytesPerRow must be a multiple of 256 for copies between buffers and textures.
typedef struct WGPUTexelCopyBufferLayout {
    // A 300-pixel-wide RGBA8 row is 1200 bytes. Rounded up to the next multiple of 256 that is
    // 1280, which is 5 × 256. rowsPerImage may be WGPU_COPY_STRIDE_UNDEFINED for a single image.
    // wgpuQueueWriteTexture does not need the 256-byte rule.
    uint64_t offset;
    uint32_t bytesPerRow;
    uint32_t rowsPerImage;
} WGPUTexelCopyBufferLayout;

typedef struct WGPUTexelCopyBufferInfo {
    WGPUTexelCopyBufferLayout layout;
    WGPUBuffer buffer;
} WGPUTexelCopyBufferInfo;

// A full-texture copy uses mip level 0, origin {0, 0, 0} and aspect All.
typedef struct WGPUTexelCopyTextureInfo {
    WGPUTexture texture;
    uint32_t mipLevel;
    WGPUOrigin3D origin;
    WGPUTextureAspect aspect;
} WGPUTexelCopyTextureInfo;

// ---- Surface ----------------------------------------------------------------------------------

// The window comes chained: nextInChain points at a WGPUSurfaceSource*'s chain.
typedef struct WGPUSurfaceDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUSurfaceDescriptor;

// window takes the 64-bit Xlib id, as WindowHandle.window holds it, and display the Display
// pointer. The chain's sType is SurfaceSourceXlibWindow.
typedef struct WGPUSurfaceSourceXlibWindow {
    WGPUChainedStruct chain;
    void* display;
    uint64_t window;
} WGPUSurfaceSourceXlibWindow;

// Not exercised on this machine (no Wayland compositor): the sType number is this build's, the
// layout is the standard one.
typedef struct WGPUSurfaceSourceWaylandSurface {
    // The chain's sType is SurfaceSourceWaylandSurface. display and surface take WindowHandle's
    // display and its wl_surface.
    WGPUChainedStruct chain;
    void* display;
    void* surface;
} WGPUSurfaceSourceWaylandSurface;

// Arrays are owned by the library: free with wgpuSurfaceCapabilitiesFreeMembers.
typedef struct WGPUSurfaceCapabilities {
    // The three arrays are the library's until wgpuSurfaceCapabilitiesFreeMembers. The formats are
    // what choose_surface_format looks through, and a count of 0 yields no format.
    WGPUChainedStruct* nextInChain;
    WGPUTextureUsage usages;
    size_t formatCount;
    const WGPUTextureFormat* formats;
    size_t presentModeCount;
    const WGPUPresentMode* presentModes;
    size_t alphaModeCount;
    const WGPUCompositeAlphaMode* alphaModes;
} WGPUSurfaceCapabilities;

// width and height follow usage in this build (earlier headers had them after alphaMode).
typedef struct WGPUSurfaceConfiguration {
    // Presenter keeps one of these as config_ and passes it to wgpuSurfaceConfigure again on every
    // reconfigure. Width and height must not be 0, which is why the Presenter counts a zero size
    // as 1 and resize ignores zeros. Layout: 8, device 8, format 16 with padding, usage 24, the
    // sizes 32 and 36, the views 40 and 48, the modes 56 and 60, 64 in all.
    WGPUChainedStruct* nextInChain;
    WGPUDevice device;
    WGPUTextureFormat format;
    WGPUTextureUsage usage;
    uint32_t width;
    uint32_t height;
    size_t viewFormatCount;
    const WGPUTextureFormat* viewFormats;
    WGPUCompositeAlphaMode alphaMode;
    WGPUPresentMode presentMode;
} WGPUSurfaceConfiguration;

// nextInChain, texture, status: older Dawn had a "suboptimal" flag instead of nextInChain.
typedef struct WGPUSurfaceTexture {
    // texture is set only when status is one of the two successes.
    WGPUChainedStruct* nextInChain;
    WGPUTexture texture;
    WGPUSurfaceGetCurrentTextureStatus status;
} WGPUSurfaceTexture;

// ---- Functions: instance and adapter ----------------------------------------------------------

WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
// Creating a surface takes the descriptor with its chained window source. The result is a new
// reference for a GpuSurface.
WGPUSurface wgpuInstanceCreateSurface(WGPUInstance instance,
                                      const WGPUSurfaceDescriptor* descriptor);
// Runs every pending AllowProcessEvents callback on the calling thread. This is what
// GpuContext::process_events relies on to keep callbacks on the main thread.
void wgpuInstanceProcessEvents(WGPUInstance instance);
// Fills the struct passed to it. The timed-wait fields can be trusted only when this returns
// WGPUStatus_Success.
WGPUStatus wgpuGetInstanceCapabilities(WGPUInstanceCapabilities* capabilities);
// Blocks up to timeoutNS for one of the futures; a timeout needs timedWaitAnyEnable.
WGPUWaitStatus wgpuInstanceWaitAny(WGPUInstance instance, size_t futureCount,
                                   WGPUFutureWaitInfo* futures, uint64_t timeoutNS);
// With AllowProcessEvents, the answer comes only once the caller processes events or waits on the
// returned future.
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance,
                                      const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
void wgpuInstanceRelease(WGPUInstance instance);

// On success the strings must later be freed once with wgpuAdapterInfoFreeMembers.
WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
void wgpuAdapterGetFeatures(WGPUAdapter adapter, WGPUSupportedFeatures* features);
// Returns a 32-bit truth value, so nonzero means the feature is there.
WGPUBool wgpuAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature);
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);
void wgpuAdapterRelease(WGPUAdapter adapter);

// The FreeMembers calls take the struct by value, as the library's own symbols show.
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo adapterInfo);
// Each struct filled by the library is freed once. Its pointers must not be used after the call.
void wgpuSupportedFeaturesFreeMembers(WGPUSupportedFeatures supportedFeatures);

// ---- Functions: device ------------------------------------------------------------------------

WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
// Reports the device's own limits. Unless higher values were requested at creation, these are the
// WebGPU defaults and not the adapter's maximums.
WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
WGPUBool wgpuDeviceHasFeature(WGPUDevice device, WGPUFeatureName feature);
void wgpuDeviceGetFeatures(WGPUDevice device, WGPUSupportedFeatures* features);
// Each push needs one matching pop. Pops close scopes in reverse order of their pushes.
void wgpuDevicePushErrorScope(WGPUDevice device, WGPUErrorFilter filter);
// The pop's answer arrives through the callback info's mode, like every other callback here. The
// returned future can be waited on.
WGPUFuture wgpuDevicePopErrorScope(WGPUDevice device, WGPUPopErrorScopeCallbackInfo callbackInfo);
// Dawn-only: does the device's pending work and callbacks without an instance.
void wgpuDeviceTick(WGPUDevice device);
// Dawn-only, for tests: loses the device as if the GPU went away, with this reason and message.
void wgpuDeviceForceLoss(WGPUDevice device, WGPUDeviceLostReason type, WGPUStringView message);
// Destroy frees the device's GPU resources at once and reports a loss with reason Destroyed.
// Release only drops a reference. A device whose references are all gone is released, but not
// necessarily destroyed, at that moment.
void wgpuDeviceDestroy(WGPUDevice device);
void wgpuDeviceRelease(WGPUDevice device);

// Each create call returns a new reference that a Handle takes over.
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device, const WGPUSamplerDescriptor* descriptor);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(
    WGPUDevice device, const WGPUBindGroupLayoutDescriptor* descriptor);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device,
                                        const WGPUBindGroupDescriptor* descriptor);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device,
                                                  const WGPUPipelineLayoutDescriptor* descriptor);
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device,
                                              const WGPUShaderModuleDescriptor* descriptor);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device,
                                                  const WGPURenderPipelineDescriptor* descriptor);
WGPUQuerySet wgpuDeviceCreateQuerySet(WGPUDevice device, const WGPUQuerySetDescriptor* descriptor);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device,
                                                  const WGPUCommandEncoderDescriptor* descriptor);

// ---- Functions: buffer ------------------------------------------------------------------------

WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
// The pointer is valid only while the buffer stays mapped with a range that covers it. It must not
// be used after wgpuBufferUnmap. The Const form is for buffers mapped for reading.
void* wgpuBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
void wgpuBufferUnmap(WGPUBuffer buffer);
uint64_t wgpuBufferGetSize(WGPUBuffer buffer);
WGPUBufferUsage wgpuBufferGetUsage(WGPUBuffer buffer);
// Destroy frees the buffer's memory at once, even while other references remain. Release only
// gives up this one.
void wgpuBufferDestroy(WGPUBuffer buffer);
void wgpuBufferRelease(WGPUBuffer buffer);

// ---- Functions: texture, view and sampler -----------------------------------------------------

// descriptor may be NULL for a view of the whole texture.
WGPUTextureView wgpuTextureCreateView(WGPUTexture texture,
                                      const WGPUTextureViewDescriptor* descriptor);
uint32_t wgpuTextureGetWidth(WGPUTexture texture);
uint32_t wgpuTextureGetHeight(WGPUTexture texture);
uint32_t wgpuTextureGetDepthOrArrayLayers(WGPUTexture texture);
uint32_t wgpuTextureGetMipLevelCount(WGPUTexture texture);
uint32_t wgpuTextureGetSampleCount(WGPUTexture texture);
WGPUTextureDimension wgpuTextureGetDimension(WGPUTexture texture);
WGPUTextureFormat wgpuTextureGetFormat(WGPUTexture texture);
WGPUTextureUsage wgpuTextureGetUsage(WGPUTexture texture);
// As with buffers, destroy frees the memory now and release drops one reference.
void wgpuTextureDestroy(WGPUTexture texture);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewRelease(WGPUTextureView textureView);
void wgpuSamplerRelease(WGPUSampler sampler);

// ---- Functions: bindings, shaders and pipelines -----------------------------------------------

void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout bindGroupLayout);
void wgpuBindGroupRelease(WGPUBindGroup bindGroup);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout pipelineLayout);
void wgpuShaderModuleRelease(WGPUShaderModule shaderModule);
// Returns a new reference.
WGPUBindGroupLayout wgpuRenderPipelineGetBindGroupLayout(WGPURenderPipeline renderPipeline,
                                                         uint32_t groupIndex);
void wgpuRenderPipelineRelease(WGPURenderPipeline renderPipeline);

// ---- Functions: query set ---------------------------------------------------------------------

uint32_t wgpuQuerySetGetCount(WGPUQuerySet querySet);
WGPUQueryType wgpuQuerySetGetType(WGPUQuerySet querySet);
void wgpuQuerySetDestroy(WGPUQuerySet querySet);
void wgpuQuerySetRelease(WGPUQuerySet querySet);

// ---- Functions: command encoder and command buffer --------------------------------------------

WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder commandEncoder,
                                                        const WGPURenderPassDescriptor* descriptor);
// WebGPU needs both offsets and the size to be multiples of 4.
void wgpuCommandEncoderCopyBufferToBuffer(WGPUCommandEncoder commandEncoder, WGPUBuffer source,
                                          uint64_t sourceOffset, WGPUBuffer destination,
                                          uint64_t destinationOffset, uint64_t size);
// Copies between buffers and textures follow the 256-byte row rule of WGPUTexelCopyBufferLayout.
void wgpuCommandEncoderCopyBufferToTexture(WGPUCommandEncoder commandEncoder,
                                           const WGPUTexelCopyBufferInfo* source,
                                           const WGPUTexelCopyTextureInfo* destination,
                                           const WGPUExtent3D* copySize);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder commandEncoder,
                                           const WGPUTexelCopyTextureInfo* source,
                                           const WGPUTexelCopyBufferInfo* destination,
                                           const WGPUExtent3D* copySize);
void wgpuCommandEncoderCopyTextureToTexture(WGPUCommandEncoder commandEncoder,
                                            const WGPUTexelCopyTextureInfo* source,
                                            const WGPUTexelCopyTextureInfo* destination,
                                            const WGPUExtent3D* copySize);
// Each resolved timestamp takes 8 bytes, so two queries fill 16. The destination needs
// QueryResolve usage and an offset that is a multiple of 256.
void wgpuCommandEncoderResolveQuerySet(WGPUCommandEncoder commandEncoder, WGPUQuerySet querySet,
                                       uint32_t firstQuery, uint32_t queryCount,
                                       WGPUBuffer destination, uint64_t destinationOffset);
// After finishing, the encoder takes no more commands. The buffer returned is a new reference that
// must be submitted or released.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder commandEncoder,
                                           const WGPUCommandBufferDescriptor* descriptor);
void wgpuCommandEncoderRelease(WGPUCommandEncoder commandEncoder);
void wgpuCommandBufferRelease(WGPUCommandBuffer commandBuffer);

// ---- Functions: render pass encoder -----------------------------------------------------------

void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder renderPassEncoder,
                                      WGPURenderPipeline pipeline);
// groupIndex is the @group the bind group serves. dynamicOffsets gives one offset for each dynamic
// binding in its layout, in binding order.
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder renderPassEncoder, uint32_t groupIndex,
                                       WGPUBindGroup group, size_t dynamicOffsetCount,
                                       const uint32_t* dynamicOffsets);
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder renderPassEncoder, uint32_t slot,
                                          WGPUBuffer buffer, uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetIndexBuffer(WGPURenderPassEncoder renderPassEncoder, WGPUBuffer buffer,
                                         WGPUIndexFormat format, uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetViewport(WGPURenderPassEncoder renderPassEncoder, float x, float y,
                                      float width, float height, float minDepth, float maxDepth);
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder renderPassEncoder, uint32_t x,
                                         uint32_t y, uint32_t width, uint32_t height);
// A full-screen pass from create_fullscreen_pipeline draws 3 vertices and 1 instance, with the
// triangle taken from the vertex index.
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder renderPassEncoder, uint32_t vertexCount,
                               uint32_t instanceCount, uint32_t firstVertex,
                               uint32_t firstInstance);
void wgpuRenderPassEncoderDrawIndexed(WGPURenderPassEncoder renderPassEncoder, uint32_t indexCount,
                                      uint32_t instanceCount, uint32_t firstIndex,
                                      int32_t baseVertex, uint32_t firstInstance);
// A pass must end before its encoder starts another pass or is finished. The encoder handle is
// released after that.
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder renderPassEncoder);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder renderPassEncoder);

// ---- Functions: queue -------------------------------------------------------------------------

void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount, const WGPUCommandBuffer* commands);
// WebGPU needs the buffer offset and the size to be multiples of 4. The data is copied during the
// call, so it need not outlive it.
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset,
                          const void* data, size_t size);
void wgpuQueueWriteTexture(WGPUQueue queue, const WGPUTexelCopyTextureInfo* destination,
                           const void* data, size_t dataSize,
                           const WGPUTexelCopyBufferLayout* dataLayout,
                           const WGPUExtent3D* writeSize);
// The callback fires once all work submitted before this call has finished on the GPU.
WGPUFuture wgpuQueueOnSubmittedWorkDone(WGPUQueue queue,
                                        WGPUQueueWorkDoneCallbackInfo callbackInfo);
void wgpuQueueRelease(WGPUQueue queue);

// ---- Functions: surface -----------------------------------------------------------------------

WGPUStatus wgpuSurfaceGetCapabilities(WGPUSurface surface, WGPUAdapter adapter,
                                      WGPUSurfaceCapabilities* capabilities);
void wgpuSurfaceCapabilitiesFreeMembers(WGPUSurfaceCapabilities surfaceCapabilities);
// Calling it again replaces the previous configuration. Presenter::configure and resize use it
// that way.
void wgpuSurfaceConfigure(WGPUSurface surface, const WGPUSurfaceConfiguration* config);
void wgpuSurfaceUnconfigure(WGPUSurface surface);
// The texture (when the status is a success) is a new reference the caller releases.
void wgpuSurfaceGetCurrentTexture(WGPUSurface surface, WGPUSurfaceTexture* surfaceTexture);
// Returns nothing in this build (newer Dawn returns a WGPUStatus): failures arrive as errors.
void wgpuSurfacePresent(WGPUSurface surface);
void wgpuSurfaceRelease(WGPUSurface surface);

// ---- Layout checks ----------------------------------------------------------------------------
// Sizes on 64-bit Linux. Those marked (table) equal the bun-webgpu FFI table's computed size;
// (library) means the library was seen to write or accept exactly this much (abi_probe).

#ifdef __cplusplus
#define KORVANTA_WGPU_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), #type " size")
// Checks where a field sits, for layouts whose size alone could hide a field moved into padding.
#define KORVANTA_WGPU_OFFSET(type, field, bytes) \
    static_assert(offsetof(type, field) == (bytes), #type "." #field " offset")
#else
// The C spelling of the same two checks, so the header gives the same guarantee from C sources.
#define KORVANTA_WGPU_SIZE(type, bytes) _Static_assert(sizeof(type) == (bytes), #type " size")
#define KORVANTA_WGPU_OFFSET(type, field, bytes) \
    _Static_assert(offsetof(type, field) == (bytes), #type "." #field " offset")
#endif

KORVANTA_WGPU_SIZE(WGPUStringView, 16);                        // (table)
KORVANTA_WGPU_SIZE(WGPUChainedStruct, 16);                     // (table)
KORVANTA_WGPU_SIZE(WGPUColor, 32);                             // (table)
KORVANTA_WGPU_SIZE(WGPUExtent3D, 12);                          // (table)
KORVANTA_WGPU_SIZE(WGPUOrigin3D, 12);                          // (table)
KORVANTA_WGPU_SIZE(WGPURequestAdapterCallbackInfo, 40);        // (table)
KORVANTA_WGPU_SIZE(WGPURequestDeviceCallbackInfo, 40);         // (table)
KORVANTA_WGPU_SIZE(WGPUDeviceLostCallbackInfo, 40);            // (table)
KORVANTA_WGPU_SIZE(WGPUBufferMapCallbackInfo, 40);             // (table)
KORVANTA_WGPU_SIZE(WGPUQueueWorkDoneCallbackInfo, 40);         // (table)
KORVANTA_WGPU_SIZE(WGPUPopErrorScopeCallbackInfo, 40);         // (table)
KORVANTA_WGPU_SIZE(WGPUUncapturedErrorCallbackInfo, 32);       // (table)
KORVANTA_WGPU_SIZE(WGPURequestAdapterOptions, 32);             // (table)
KORVANTA_WGPU_SIZE(WGPUAdapterInfo, 96);                       // (table) (library)
// 152 is the sum traced at the struct: 104 bytes up to the end of maxBufferSize plus twelve u32
// fields.
KORVANTA_WGPU_SIZE(WGPULimits, 152);                           // (library); the table says 168
KORVANTA_WGPU_SIZE(WGPUSupportedFeatures, 16);                 // (table)
KORVANTA_WGPU_SIZE(WGPUQueueDescriptor, 24);                   // (table)
KORVANTA_WGPU_SIZE(WGPUDeviceDescriptor, 144);                 // (table)
KORVANTA_WGPU_SIZE(WGPUBufferDescriptor, 48);                  // (table)
KORVANTA_WGPU_SIZE(WGPUTextureDescriptor, 80);                 // (table)
KORVANTA_WGPU_SIZE(WGPUTextureViewDescriptor, 64);             // (table)
KORVANTA_WGPU_SIZE(WGPUSamplerDescriptor, 64);                 // (table)
KORVANTA_WGPU_SIZE(WGPUBufferBindingLayout, 24);               // (table)
KORVANTA_WGPU_SIZE(WGPUSamplerBindingLayout, 16);              // (table)
KORVANTA_WGPU_SIZE(WGPUTextureBindingLayout, 24);              // (table)
KORVANTA_WGPU_SIZE(WGPUStorageTextureBindingLayout, 24);       // (table)
KORVANTA_WGPU_SIZE(WGPUBindGroupLayoutEntry, 120);             // (table)
KORVANTA_WGPU_SIZE(WGPUBindGroupLayoutDescriptor, 40);         // (table)
KORVANTA_WGPU_SIZE(WGPUBindGroupEntry, 56);                    // (table)
KORVANTA_WGPU_SIZE(WGPUBindGroupDescriptor, 48);               // (table)
KORVANTA_WGPU_SIZE(WGPUPipelineLayoutDescriptor, 48);          // (table)
KORVANTA_WGPU_SIZE(WGPUShaderModuleDescriptor, 24);            // (table)
KORVANTA_WGPU_SIZE(WGPUShaderSourceWGSL, 32);                  // (table)
KORVANTA_WGPU_SIZE(WGPUConstantEntry, 32);                     // (table)
KORVANTA_WGPU_SIZE(WGPUVertexAttribute, 32);                   // (table)
KORVANTA_WGPU_SIZE(WGPUVertexBufferLayout, 40);                // (table)
KORVANTA_WGPU_SIZE(WGPUVertexState, 64);                       // (table)
KORVANTA_WGPU_SIZE(WGPUPrimitiveState, 32);                    // (table)
KORVANTA_WGPU_SIZE(WGPUStencilFaceState, 16);                  // (table)
KORVANTA_WGPU_SIZE(WGPUDepthStencilState, 72);                 // (table)
KORVANTA_WGPU_SIZE(WGPUMultisampleState, 24);                  // (table)
KORVANTA_WGPU_SIZE(WGPUBlendComponent, 12);                    // (table)
KORVANTA_WGPU_SIZE(WGPUBlendState, 24);                        // (table)
KORVANTA_WGPU_SIZE(WGPUColorTargetState, 32);                  // (table)
KORVANTA_WGPU_SIZE(WGPUFragmentState, 64);                     // (table)
KORVANTA_WGPU_SIZE(WGPURenderPipelineDescriptor, 168);         // (table)
KORVANTA_WGPU_SIZE(WGPUQuerySetDescriptor, 32);                // (table)
KORVANTA_WGPU_SIZE(WGPUCommandEncoderDescriptor, 24);          // (table)
KORVANTA_WGPU_SIZE(WGPUCommandBufferDescriptor, 24);           // (table)
KORVANTA_WGPU_SIZE(WGPURenderPassColorAttachment, 72);         // (table)
KORVANTA_WGPU_SIZE(WGPURenderPassDepthStencilAttachment, 48);  // (table)
KORVANTA_WGPU_SIZE(WGPUPassTimestampWrites, 24);               // (table)
KORVANTA_WGPU_SIZE(WGPURenderPassDescriptor, 64);              // (table)
KORVANTA_WGPU_SIZE(WGPUTexelCopyBufferLayout, 16);             // (table)
KORVANTA_WGPU_SIZE(WGPUTexelCopyBufferInfo, 24);               // (table)
KORVANTA_WGPU_SIZE(WGPUTexelCopyTextureInfo, 32);              // (table)
KORVANTA_WGPU_SIZE(WGPUSurfaceSourceXlibWindow, 32);           // (library)
KORVANTA_WGPU_SIZE(WGPUSurfaceSourceWaylandSurface, 32);       // not exercised
KORVANTA_WGPU_SIZE(WGPUSurfaceCapabilities, 64);               // (library)
KORVANTA_WGPU_SIZE(WGPUSurfaceConfiguration, 64);              // (library)
KORVANTA_WGPU_SIZE(WGPUSurfaceTexture, 24);                    // (library)
// The timed wait's declarations, written from what this build's library reads and writes.
KORVANTA_WGPU_SIZE(WGPUFuture, 8);                             // (library)
KORVANTA_WGPU_SIZE(WGPUFutureWaitInfo, 16);                    // (library)
// An 8-byte pointer and a 4-byte sType padded to 16, the same as the input chain header.
KORVANTA_WGPU_SIZE(WGPUChainedStructOut, 16);
KORVANTA_WGPU_SIZE(WGPUInstanceCapabilities, 24);              // (library)
// The truth value directly after the 8-byte pointer, and the size_t after 4 bytes of padding, as
// traced at the struct.
KORVANTA_WGPU_OFFSET(WGPUInstanceCapabilities, timedWaitAnyEnable, 8);
KORVANTA_WGPU_OFFSET(WGPUInstanceCapabilities, timedWaitAnyMaxCount, 16);
KORVANTA_WGPU_SIZE(WGPUInstanceDescriptor, 32);                // (library)
KORVANTA_WGPU_OFFSET(WGPUInstanceDescriptor, capabilities, 8);
// completed sits right after the 8-byte future id, and the struct is padded to 16.
KORVANTA_WGPU_OFFSET(WGPUFutureWaitInfo, completed, 8);

#undef KORVANTA_WGPU_SIZE
#undef KORVANTA_WGPU_OFFSET

#ifdef __cplusplus
}  // extern "C"
#endif
