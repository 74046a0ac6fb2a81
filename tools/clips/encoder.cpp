/*
 * Wraps an OpenH264 encoder set up for one Baseline layer, a fixed IDR interval and a single
 * thread, so its output depends only on the pictures fed to it. create configures and initialises
 * it. encode then takes one tightly packed I420 picture per call and strips each NAL unit's start
 * code. It keeps the first SPS and PPS it sees and fails if a later copy differs; every other unit
 * goes into the frame's sample behind a 4-byte big-endian length. The encoder is move-only, and
 * the destructor releases it.
 */
#include "encoder.h"

#include <wels/codec_api.h>

#include <cstring>

namespace clips {
namespace {

constexpr float FRAME_RATE = 30.0f;

// Undescribed writes no signal type. The others set primaries, transfer and matrix together,
// either all BT.709 or all SMPTE 170M, with full range only for Bt709Full.
void set_colour(SSpatialLayerConfig& layer, ClipColour colour) {
    if (colour == ClipColour::Undescribed) {
        layer.bVideoSignalTypePresent = false;
        return;
    }
    layer.bVideoSignalTypePresent = true;
    layer.uiVideoFormat = VF_UNDEF;
    layer.bFullRange = colour == ClipColour::Bt709Full;
    layer.bColorDescriptionPresent = true;
    if (colour == ClipColour::Bt601Limited) {
        layer.uiColorPrimaries = CP_SMPTE170M;
        layer.uiTransferCharacteristics = TRC_SMPTE170M;
        layer.uiColorMatrix = CM_SMPTE170M;
    } else {
        layer.uiColorPrimaries = CP_BT709;
        layer.uiTransferCharacteristics = TRC_BT709;
        layer.uiColorMatrix = CM_BT709;
    }
}

// The NAL unit in one of OpenH264's output units, its start code (3 or 4 bytes) dropped.
std::pair<const std::uint8_t*, std::size_t> strip_start_code(const std::uint8_t* data,
                                                             std::size_t size) {
    // For 00 00 00 01 67 ..., zeros is 3 and the unit starts at 67 with size - 4 bytes. Input
    // without at least two zeros followed by a 1 is returned unchanged.
    std::size_t zeros = 0;
    while (zeros < size && data[zeros] == 0) {
        ++zeros;
    }
    if (zeros >= 2 && zeros < size && data[zeros] == 1) {
        return {data + zeros + 1, size - zeros - 1};
    }
    return {data, size};
}

}  // namespace

korvanta::Result<Encoder> Encoder::create(int width, int height, int bitrate, ClipColour colour) {
    ISVCEncoder* raw = nullptr;
    if (WelsCreateSVCEncoder(&raw) != 0 || raw == nullptr) {
        return korvanta::Error{"OpenH264 WelsCreateSVCEncoder failed"};
    }
    // Owned from here, so the destructor releases the encoder on each early return below.
    Encoder encoder(raw);
    int quiet = WELS_LOG_QUIET;
    raw->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);

    SEncParamExt p;
    std::memset(&p, 0, sizeof p);
    // The struct is zeroed first, filled with defaults, then overridden field by field.
    raw->GetDefaultParams(&p);
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
    p.iPicWidth = width;
    p.iPicHeight = height;
    p.iTargetBitrate = bitrate;
    p.iMaxBitrate = UNSPECIFIED_BIT_RATE;
    p.iRCMode = RC_BITRATE_MODE;
    p.fMaxFrameRate = FRAME_RATE;
    p.iTemporalLayerNum = 1;
    p.iSpatialLayerNum = 1;
    p.iComplexityMode = HIGH_COMPLEXITY;
    p.uiIntraPeriod = IDR_INTERVAL;
    p.iNumRefFrame = 1;
    // Fixed parameter-set ids let encode require every later SPS and PPS to match the first.
    p.eSpsPpsIdStrategy = CONSTANT_ID;
    p.bPrefixNalAddingCtrl = false;
    p.bEnableSSEI = false;
    p.bSimulcastAVC = false;
    p.iPaddingFlag = 0;
    p.iEntropyCodingModeFlag = 0;  // CAVLC: Baseline has no CABAC
    p.bEnableFrameSkip = false;    // every drawn frame becomes a sample
    p.bEnableLongTermReference = false;
    p.iMultipleThreadIdc = 1;  // one thread: the output must not depend on scheduling
    p.bUseLoadBalancing = false;
    p.bEnableDenoise = false;
    p.bEnableBackgroundDetection = true;
    p.bEnableAdaptiveQuant = true;
    // Needed when a side is not a multiple of 16: 432 is 27 macroblocks, but 216 leaves half a
    // macroblock row to crop.
    p.bEnableFrameCroppingFlag = true;
    p.bEnableSceneChangeDetect = false;  // IDRs only on the fixed interval

    SSpatialLayerConfig& layer = p.sSpatialLayers[0];
    layer.iVideoWidth = width;
    layer.iVideoHeight = height;
    layer.fFrameRate = FRAME_RATE;
    layer.iSpatialBitrate = bitrate;
    layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
    layer.uiProfileIdc = PRO_BASELINE;
    layer.uiLevelIdc = LEVEL_3_1;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    layer.sSliceArgument.uiSliceNum = 1;
    set_colour(layer, colour);

    if (const int rc = raw->InitializeExt(&p); rc != 0) {
        return korvanta::Error{korvanta::format("OpenH264 InitializeExt failed with code {}", rc)};
    }
    int format = videoFormatI420;
    // The input format is set only after initialisation succeeds.
    raw->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    return encoder;
}

Encoder::Encoder(Encoder&& other) noexcept
    : encoder_(other.encoder_), sps_(std::move(other.sps_)), pps_(std::move(other.pps_)) {
    // Nulls the source so only one destructor releases the encoder.
    other.encoder_ = nullptr;
}

Encoder::~Encoder() {
    if (encoder_ != nullptr) {
        encoder_->Uninitialize();
        WelsDestroySVCEncoder(encoder_);
    }
}

korvanta::Result<EncodedFrame> Encoder::encode(const Yuv420& picture, int index) {
    SSourcePicture src;
    std::memset(&src, 0, sizeof src);
    src.iColorFormat = videoFormatI420;
    src.iPicWidth = picture.width;
    src.iPicHeight = picture.height;
    // Strides equal the plane widths, so planes must be packed without padding, and width must be
    // even for the half-width chroma planes.
    src.iStride[0] = picture.width;
    src.iStride[1] = picture.width / 2;
    src.iStride[2] = picture.width / 2;
    // OpenH264 takes non-const planes but only reads them.
    src.pData[0] = const_cast<std::uint8_t*>(picture.y.data());
    src.pData[1] = const_cast<std::uint8_t*>(picture.u.data());
    src.pData[2] = const_cast<std::uint8_t*>(picture.v.data());
    // Milliseconds at 30 fps, so frame 7 gets 233.
    src.uiTimeStamp = static_cast<long long>(index) * 1000 / 30;

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof info);
    if (const int rc = encoder_->EncodeFrame(&src, &info); rc != 0) {
        return korvanta::Error{korvanta::format("OpenH264 EncodeFrame failed with code {}", rc)};
    }
    // Frame skipping is off in create, so a missing picture is an error rather than a dropped
    // sample.
    if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) {
        return korvanta::Error{korvanta::format("OpenH264 gave no picture for frame {}", index)};
    }
    EncodedFrame frame;
    frame.idr = info.eFrameType == videoFrameTypeIDR;
    for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo& layer = info.sLayerInfo[l];
        const std::uint8_t* at = layer.pBsBuf;
        for (int n = 0; n < layer.iNalCount; ++n) {
            const auto unit_bytes = static_cast<std::size_t>(layer.pNalLengthInByte[n]);
            const auto [data, length] = strip_start_code(at, unit_bytes);
            // NAL units lie back to back in pBsBuf, so at advances by each unit's full length,
            // start code included.
            at += unit_bytes;
            if (length == 0) {
                continue;
            }
            // The low five bits give the NAL unit type: 7 is SPS and 8 is PPS.
            const unsigned type = data[0] & 0x1F;
            if (type == 7 || type == 8) {
                ByteString& stored = type == 7 ? sps_ : pps_;
                ByteString unit(data, data + length);
                // The stream carries one SPS and one PPS, so later copies must be byte-identical
                // to the first.
                if (stored.empty()) {
                    stored = std::move(unit);
                } else if (stored != unit) {
                    return korvanta::Error{"OpenH264 changed its parameter sets mid-clip"};
                }
                continue;
            }
            // The length prefix is big-endian: a 300-byte unit gets 00 00 01 2C.
            for (int shift = 24; shift >= 0; shift -= 8) {
                frame.sample.push_back(static_cast<std::uint8_t>(length >> shift));
            }
            frame.sample.insert(frame.sample.end(), data, data + length);
        }
    }
    return frame;
}

}  // namespace clips
