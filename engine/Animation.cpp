/*
 * Keeps each layer's key frames in step with its record and drives the layer through them over
 * time. KeyCount bounds every key index, so InsertKey, DeleteKey, LoadKeyIntoLayer and
 * InterpolateLayerAt never read past the keys held, and the first two resize `keys` to that count
 * before editing it. CheckAnimationTimes must pass before a run starts. For each frame, FrameTime
 * gives InterpolateLayerAt its fraction, which picks a segment and writes the mirrored fields and
 * gradient colours straight into the layer record. FrameCount and MovieFrameAt set how many frames
 * a run has and which movie frame each one shows.
 */
#include "engine/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/FloatInt.h"

namespace morvane {

// A record count of 5 with 3 keys held gives 3, and a count of -1 gives 0.
int KeyCount(const Layer& layer)
{
    const int32_t recorded = layer.rec.keyCount;
    const size_t held = layer.keys.size();
    if (recorded <= 0) return 0;
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(recorded), held));
}

namespace {

// A value of a file as a message shows it.
std::string ValueText(float value, const char* unit)
{
    // NaN and the infinities are named in words, so a message never shows the raw "nan" or "inf"
    // that %g would print.
    if (std::isnan(value)) return "not a number";
    if (std::isinf(value)) return value > 0.0f ? "infinite" : "minus infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%g%s", static_cast<double>(value), unit);
    return text;
}

}  // namespace

// NaN fails both comparisons, so it is never taken as a duration.
bool IsAnimationDuration(float seconds) { return seconds >= 0.0f && seconds <= kLongestAnimationSeconds; }

Result<> CheckAnimationTimes(const Layer& layer, float seconds, int number)
{
    const std::string name = "layer " + std::to_string(number);
    if (!IsAnimationDuration(seconds)) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", static_cast<double>(kLongestAnimationSeconds));
        return Failure("The animation duration of " + name + " is " + ValueText(seconds, " s") +
                       "; an animation lasts 0 to " + limit + " s.");
    }
    const int count = KeyCount(layer);
    for (int k = 0; k < count; ++k) {
        const float time = layer.keys[static_cast<size_t>(k)].rec.time;
        // The test is written negated so that a NaN time, for which every comparison is false, is
        // reported as well.
        if (!(time >= 0.0f && time <= 1.0f)) {
            // Keys are counted from 0, as the key-frame panel shows them.
            return Failure("The time of key " + std::to_string(k) + " of " + name + " is " + ValueText(time, "") +
                           "; a key lies between the start (0) and the end (1) of the animation.");
        }
    }
    return {};
}

int InsertKey(Layer& layer, int current)
{
    if (current < 0 || current >= KeyCount(layer)) return -1;
    // Keys past the record's count (never written to a file) go first, so
    // that the count and the keys agree again.
    layer.keys.resize(static_cast<size_t>(KeyCount(layer)));
    Keyframe copy = layer.keys[static_cast<size_t>(current)];
    // The copy gets a default Gradient's head instead of the original's, which keeps the two keys'
    // gradients apart.
    copy.gradient.head = Gradient{}.head;
    layer.keys.insert(layer.keys.begin() + current + 1, std::move(copy));
    layer.rec.keyCount = static_cast<int32_t>(layer.keys.size());
    return current + 1;
}

int DeleteKey(Layer& layer, int current)
{
    const int count = KeyCount(layer);
    // Refusing to go below two keys keeps InterpolateLayerAt's precondition of at least one
    // segment.
    if (count <= 2 || current < 0 || current >= count) return -1;
    layer.keys.resize(static_cast<size_t>(count));
    layer.keys.erase(layer.keys.begin() + current);
    layer.rec.keyCount = static_cast<int32_t>(layer.keys.size());
    return current > 0 ? current - 1 : 0;
}

bool LoadKeyIntoLayer(Layer& layer, int k)
{
    if (k < 0 || k >= KeyCount(layer)) return false;
    LoadKey(layer.keys[static_cast<size_t>(k)], layer);
    return true;
}

namespace {

float Lerp(float a, float b, float e) { return a + e * (b - a); }

template <class Int>
Int LerpTruncated(Int a, Int b, float e)
{
    // The difference of two 32-bit values needs more bits; in single
    // precision as the other fields, then truncated into the field's range.
    const auto diff = static_cast<float>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    // The result is truncated toward zero and limited to Int's range, as the header describes.
    return SatTrunc<Int>(static_cast<float>(a) + e * diff);
}

}  // namespace

void InterpolateLayerAt(Layer& layer, float t, InterpolationOptions options)
{
    const int count = KeyCount(layer);
    if (count < 2 || !std::isfinite(t)) return;

    // With key times 0, 0.5 and 1 and t = 0.7, the loop stops at k = 2, so n = 1 and e = (0.7 -
    // 0.5) / 0.5 = 0.4; at t = 1.2 no key qualifies, n stays 1 and e = 1.4 extrapolates.
    int n = count - 2;  // past the last key: the last segment
    for (int k = 1; k < count; ++k) {
        if (layer.keys[static_cast<size_t>(k)].rec.time >= t) {
            n = k - 1;
            break;
        }
    }
    // With keys at 0, 1 and 1 and t = 1, the loop picks n = 0, and this line moves it to n = 1,
    // the segment of the last two keys.
    if (options.lastFrame && t >= layer.keys[static_cast<size_t>(count - 2)].rec.time) n = count - 2;

    const Keyframe& a = layer.keys[static_cast<size_t>(n)];
    const Keyframe& b = layer.keys[static_cast<size_t>(n) + 1];
    const float ta = a.rec.time;
    const float tb = b.rec.time;
    float e = (t - ta) / (tb - ta);
    // Equal key times give 0/0 = NaN or x/0 = infinity, and both collapse to key a.
    if (!std::isfinite(e)) e = 0.0f;  // keys at one time: the earlier key

    for (const MirroredField& f : MirroredFields()) {
        switch (f.type) {
        case FieldType::Float:
            WriteField(layer.rec, f.layerOffset,
                       Lerp(ReadField<float>(a.rec, f.keyOffset), ReadField<float>(b.rec, f.keyOffset), e));
            break;
        case FieldType::Int16:
            WriteField(layer.rec, f.layerOffset,
                       LerpTruncated(ReadField<int16_t>(a.rec, f.keyOffset), ReadField<int16_t>(b.rec, f.keyOffset), e));
            break;
        case FieldType::Int32:
            // Int32 fields are written only when the caller asks for relief detail; otherwise they
            // keep their current values.
            if (options.reliefDetail) {
                WriteField(layer.rec, f.layerOffset,
                           LerpTruncated(ReadField<int32_t>(a.rec, f.keyOffset), ReadField<int32_t>(b.rec, f.keyOffset), e));
            }
            break;
        }
    }

    if (!layer.gradient) return;
    // Only the six colour components are blended; the entries' other members keep the layer's
    // values.
    for (int j = 0; j < kGradientEntries; ++j) {
        const GradientEntry& ga = a.gradient.entries[j];
        const GradientEntry& gb = b.gradient.entries[j];
        GradientEntry& g = layer.gradient->entries[j];
        g.startR = Lerp(ga.startR, gb.startR, e);
        g.startG = Lerp(ga.startG, gb.startG, e);
        g.startB = Lerp(ga.startB, gb.startB, e);
        g.endR = Lerp(ga.endR, gb.endR, e);
        g.endG = Lerp(ga.endG, gb.endG, e);
        g.endB = Lerp(ga.endB, gb.endB, e);
    }
}

int FrameCount(FrameRun run, float duration, int fps)
{
    // With a 2.5 s duration at 25 fps, the movie gets trunc(62.5) = 62 frames, while a play gets 2
    // x 25 + 1 = 51.
    if (run == FrameRun::Movie) return std::max(0, SatTrunc(duration * static_cast<float>(fps)));
    const int64_t last = static_cast<int64_t>(SatTrunc(duration)) * fps;
    if (last < 0) return 0;
    // The product is taken in 64 bits, and adding the final frame is capped at INT_MAX.
    return static_cast<int>(std::min<int64_t>(last + 1, std::numeric_limits<int>::max()));
}

float FrameTime(int i, float duration, int fps)
{
    // The product is formed in double, so 25 frames a second over 2 s puts frame 25 at 25 / 50 =
    // 0.5 with no float rounding in the span.
    const double span = static_cast<double>(fps) * static_cast<double>(duration);
    if (i <= 0 || !(span > 0.0) || !std::isfinite(span)) return 0.0f;
    return static_cast<float>(static_cast<double>(i) / span);
}

int MovieFrameAt(int i, int fps)
{
    if (i <= 0 || fps <= 0) return 0;
    // At 30 fps, frame 30 maps to 30 x 25 / 30 = 25 and frame 1 to 0; the 64-bit product avoids
    // overflow for large i.
    return static_cast<int>(static_cast<int64_t>(i) * kFramesPerSecond / fps);
}

}  // namespace morvane
