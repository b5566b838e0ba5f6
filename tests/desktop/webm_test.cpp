// The story clips' WebM reader: the built clips read whole with the scene's frame count and
// size; the shapes other muxers write (unknown sizes, BlockGroups, other tracks, padding)
// give the same frames; and broken or hostile files give an error, never a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/desktop/webm.h"
#include "tests/support/paths.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Elements are built from the inside out with this, since an element's size is known only once its
// content is complete.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Most significant byte first, without leading zeros beyond minBytes: 1000 gives 03 E8, and 0
// still gives one byte. IDs go through here too, as their length marker is already part of the
// value.
Bytes bigEndian(std::uint64_t v, int minBytes = 1) {
    Bytes out;
    for (int i = 7; i >= 0; --i)
        if (v >> (8 * i) || i < minBytes || !out.empty()) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

// An element: its ID as written, its size (one byte when it fits, else eight) and content.
Bytes el(std::uint32_t id, const Bytes& content) {
    // The top bit marks a one-byte size, so 5 bytes of content give 0x85. 127 has to take the long
    // form, because 0xFF in one byte means an unknown size. 200 is written as 01 followed by 00 00
    // 00 00 00 C8 padded to seven bytes.
    Bytes size = content.size() < 0x7F ? Bytes{static_cast<std::uint8_t>(0x80 | content.size())}
                                       : cat({{0x01}, bigEndian(content.size(), 7)});
    return cat({bigEndian(id), size, content});
}
// All value bits of the eight-byte size are set, which is EBML's mark for an unknown size: a
// reader finds the end only by meeting an element that cannot belong inside.
Bytes unknownSize(std::uint32_t id, const Bytes& content) {
    return cat({bigEndian(id), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, content});
}
Bytes uintEl(std::uint32_t id, std::uint64_t v) { return el(id, bigEndian(v)); }
Bytes strEl(std::uint32_t id, const std::string& s) { return el(id, Bytes(s.begin(), s.end())); }

// The document type can be chosen because the reader accepts both webm and matroska and refuses
// others.
Bytes ebmlHeader(const std::string& docType = "webm") {
    return el(0x1A45DFA3, cat({uintEl(0x4286, 1), uintEl(0x42F7, 1), strEl(0x4282, docType), uintEl(0x4287, 4)}));
}
// The scale is in nanoseconds per tick, so the default makes one tick a millisecond.
Bytes infoEl(std::uint64_t timecodeScale = 1000000) { return el(0x1549A966, uintEl(0x2AD7B1, timecodeScale)); }
// Type 1 is video and 2 is audio. Whatever is passed as extra lands inside the entry, after the
// size, which is how tests add a default duration or an encoding.
Bytes trackEntry(std::uint64_t number, std::uint64_t type, const std::string& codec, std::uint64_t w = 540,
                 std::uint64_t h = 960, const Bytes& extra = {}) {
    return el(0xAE, cat({uintEl(0xD7, number), uintEl(0x83, type), strEl(0x86, codec),
                         el(0xE0, cat({uintEl(0xB0, w), uintEl(0xBA, h)})), extra}));
}
// An audio track 1 before the video track 2, as a muxer with sound would write them.
Bytes tracks(const Bytes& video = trackEntry(2, 1, "V_VP8")) {
    // With audio first, a reader that simply takes the first track gets the wrong one; it has to
    // go by the type.
    return el(0x1654AE6B, cat({trackEntry(1, 2, "A_OPUS"), video}));
}
// A block's content: track number, timecode relative to its cluster, flags, frame.
Bytes block(std::uint64_t track, std::int16_t relative, std::uint8_t flags, const std::string& frame) {
    // The track number is a one-byte size-style integer, so track 2 is 0x82. The timecode goes
    // through an unsigned 16-bit cast to stay two bytes: -4 becomes FF FC, where direct widening
    // would give eight bytes.
    return cat({{static_cast<std::uint8_t>(0x80 | track)},
                bigEndian(static_cast<std::uint16_t>(relative), 2),
                {flags},
                Bytes(frame.begin(), frame.end())});
}
// The default flag marks a key frame. Two other bits of the same byte choose the lacing: 0x82 asks
// for Xiph lacing, and 0x06 in a BlockGroup's block for EBML lacing.
Bytes simpleBlock(std::uint64_t track, std::int16_t relative, const std::string& frame, std::uint8_t flags = 0x80) {
    return el(0xA3, block(track, relative, flags, frame));
}
// The timecode has to come before the blocks, whose own times are relative to it; the reader
// refuses the other order.
Bytes cluster(std::uint64_t timecode, const Bytes& blocks) {
    return el(0x1F43B675, cat({uintEl(0xE7, timecode), blocks}));
}
Bytes segment(const Bytes& children) { return el(0x18538067, children); }

// Two clusters of the video track's frames f0..f3 at 1.000, 1.033, 1.066 and 2.000 s, with
// the audio track's blocks, a BlockGroup and padding between them.
Bytes goodFile() {
    return cat(
        {ebmlHeader(),
         segment(cat({el(0xEC, Bytes(5, 0)), infoEl(), tracks(),
                      cluster(1000, cat({simpleBlock(2, 0, "f0"), simpleBlock(1, 0, "audio"), simpleBlock(2, 33, "f1"),
                                         el(0xA0, cat({el(0xA1, block(2, 66, 0, "f2")), uintEl(0x9B, 33)}))})),
                      cluster(2000, simpleBlock(2, 0, "f3")), el(0x1C53BB6B, Bytes(8, 0))}))});
}

// A frame's offset counts from the start of the file, not of its segment or cluster.
std::string frameText(const Bytes& file, const desktop::WebmFrame& f) {
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(f.offset),
                       file.begin() + static_cast<std::ptrdiff_t>(f.offset + f.size));
}

void expectGoodFrames(const Bytes& file, const desktop::WebmVideo& v) {
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.track, 2u);
    EXPECT_EQ(v.width, 540);
    EXPECT_EQ(v.height, 960);
    // Asserted, not just expected, so that the loop below never indexes past the frames that were
    // read.
    ASSERT_EQ(v.frames.size(), 4u);
    const char* text[] = {"f0", "f1", "f2", "f3"};
    const double seconds[] = {1.0, 1.033, 1.066, 2.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frameText(file, v.frames[i]), text[i]) << i;
        EXPECT_NEAR(v.frames[i].seconds, seconds[i], 1e-9) << i;
    }
}

TEST(Webm, ReadsTheVideoTracksFramesFromSimpleBlocksAndBlockGroupsPassingOtherTracksAndPadding) {
    const Bytes file = goodFile();
    const desktop::WebmVideo v = desktop::parseWebm(file);
    expectGoodFrames(file, v);
    // No DefaultDuration: the rate comes from the frames' times (3 intervals over 1 s).
    EXPECT_EQ(v.defaultDuration, 0u);
    // Four frames from 1.0 to 2.0 s leave three intervals, hence 3 a second and not 4.
    EXPECT_NEAR(v.framesPerSecond(), 3.0, 1e-9);
}

TEST(Webm, ReadsASegmentAndClustersOfUnknownSizeAsALiveMuxerWritesThem) {
    const Bytes file =
        cat({ebmlHeader("matroska"),
             unknownSize(0x18538067, cat({infoEl(), tracks(),
                                          unknownSize(0x1F43B675, cat({uintEl(0xE7, 1000), simpleBlock(2, 0, "f0"),
                                                                       el(0xEC, {}), simpleBlock(2, 33, "f1"),
                                                                       el(0xA0, el(0xA1, block(2, 66, 0, "f2")))})),
                                          unknownSize(0x1F43B675, cat({uintEl(0xE7, 2000), simpleBlock(2, 0, "f3")})),
                                          // Cues end the last cluster: their contents are not blocks.
                                          el(0x1C53BB6B, simpleBlock(2, 0, "cue"))}))});
    // The first cluster ends only where the next one begins, and the second at the Cues. The Cues
    // hold a well-formed block of track 2, so reading on into them would give a fifth frame.
    expectGoodFrames(file, desktop::parseWebm(file));
}

TEST(Webm, TakesTheTimecodeScaleAndDefaultDuration) {
    const Bytes file = cat(
        {ebmlHeader(), segment(cat({infoEl(500000), tracks(trackEntry(2, 1, "V_VP8", 8, 6, uintEl(0x23E383, 40000000))),
                                    cluster(10, simpleBlock(2, -4, "x"))}))});
    const desktop::WebmVideo v = desktop::parseWebm(file);
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.width, 8);
    EXPECT_EQ(v.height, 6);
    ASSERT_EQ(v.frames.size(), 1u);
    EXPECT_NEAR(v.frames[0].seconds, 0.003, 1e-12);  // (10 - 4) ticks of 0.5 ms
    // One frame has no interval to measure, so the rate can come only from the default duration:
    // 40,000,000 ns a frame is 25 frames a second.
    EXPECT_NEAR(v.framesPerSecond(), 25.0, 1e-9);
}

struct BadCase {
    const char* name;
    Bytes bytes;
    const char* error;  // a part of the message
};

// Without this, GoogleTest would print the raw bytes of the struct when it shows the parameter.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class WebmRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(WebmRefuses, WithAMessage) {
    const desktop::WebmVideo v = desktop::parseWebm(GetParam().bytes);
    EXPECT_NE(v.error.find(GetParam().error), std::string::npos) << v.error;
    // An error leaves no partial result, so a caller cannot mistake the frames before the fault
    // for the whole clip.
    EXPECT_TRUE(v.frames.empty()) << "frames of a file that did not read";
}

Bytes withSegment(const Bytes& children) { return cat({ebmlHeader(), segment(children)}); }
// Takes its argument by value, so the caller's bytes stay whole.
Bytes withoutTheLastByte(Bytes b) {
    b.pop_back();
    return b;
}
// Everything around the entry is valid, and the block belongs to track 2 like the entries passed
// in, so a refusal must come from the entry itself.
Bytes withVideo(const Bytes& entry) {
    return withSegment(cat({infoEl(), tracks(entry), cluster(0, simpleBlock(2, 0, "f"))}));
}

// A BlockGroup inside a BlockGroup inside ... `depth` deep, a block of the video track at the
// bottom: the reader does not go down into what a BlockGroup may not hold. Written outside
// in, each header with an eight-byte size.
Bytes nestedBlockGroups(std::size_t depth) {
    const Bytes inner = el(0xA1, block(2, 0, 0, "deep"));
    Bytes groups;
    // Each header is 9 bytes: one for the ID, then 0x01 and seven more for the size. A level's
    // size is the headers still to come plus the inner block, which is 10 bytes: for a depth of 3
    // the sizes are 28, 19 and 10. Wrapping from the inside would copy the whole content again at
    // every level.
    for (std::size_t i = 0; i < depth; ++i) {
        const std::size_t size = inner.size() + 9 * (depth - 1 - i);
        groups.push_back(0xA0);
        groups.push_back(0x01);
        const Bytes s = bigEndian(size, 7);
        groups.insert(groups.end(), s.begin(), s.end());
    }
    // All the groups sit in an otherwise valid cluster, so "no frames" shows that the block at the
    // bottom was not picked up. A reader recursing once per level could exhaust its stack at
    // 100000 levels.
    return withSegment(cat({infoEl(), tracks(), el(0x1F43B675, cat({uintEl(0xE7, 0), groups, inner}))}));
}

// Some cases turn on single bytes. An ID starting with 0x08 claims five bytes, one more than
// allowed, and a size starting with 0x00 claims more than eight. The oversized cluster declares
// 2^44 bytes, far beyond the file. The names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Malformed, WebmRefuses,
    ::testing::Values(
        BadCase{"Empty", {}, "empty"},
        BadCase{"NotEbml", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not an EBML file"},
        BadCase{"OnlyTheMagic", {0x1A, 0x45, 0xDF, 0xA3}, "has no size"},
        BadCase{"OtherDocType", cat({ebmlHeader("mkv3"), segment({})}), "\"mkv3\" is neither webm nor matroska"},
        BadCase{"NoSegment", ebmlHeader(), "no Segment"},
        BadCase{"SegmentLargerThanTheFile", withoutTheLastByte(goodFile()), "runs past its end"},
        BadCase{"ClusterSizeLargerThanTheFile",
                withSegment(cat({infoEl(), tracks(), {0x1F, 0x43, 0xB6, 0x75, 0x01, 0, 0x10, 0, 0, 0, 0, 0, 0xE7, 0x81, 0}})),
                "runs past its end"},
        BadCase{"SizeFieldOverEightBytes", withSegment(cat({infoEl(), {0x16, 0x54, 0xAE, 0x6B, 0x00, 0x80}})),
                "longer than 8 bytes"},
        BadCase{"IdOverFourBytes", withSegment({0x08, 1, 2, 3, 4, 0x80}), "not an element ID"},
        BadCase{"IntegerOverEightBytes", withSegment(el(0x1549A966, el(0x2AD7B1, Bytes(9, 1)))), "longer than 8 bytes"},
        BadCase{"TimecodeScaleZero", withSegment(infoEl(0)), "TimecodeScale of 0"},
        BadCase{"UnknownSizeTracks", withSegment(unknownSize(0x1654AE6B, trackEntry(1, 1, "V_VP8"))), "unknown size"},
        BadCase{"Vp9", withVideo(trackEntry(2, 1, "V_VP9")), "codec is \"V_VP9\", not V_VP8"},
        BadCase{"NoVideoTrack", withSegment(el(0x1654AE6B, trackEntry(1, 2, "A_OPUS"))), "no video track"},
        BadCase{"ZeroWidth", withVideo(trackEntry(2, 1, "V_VP8", 0, 960)), "size 0x960"},
        BadCase{"HugeHeight", withVideo(trackEntry(2, 1, "V_VP8", 540, 1u << 30)), "is not 1 to 16384"},
        BadCase{"Encrypted", withVideo(trackEntry(2, 1, "V_VP8", 540, 960, el(0x6D80, {}))), "compressed or encrypted"},
        BadCase{"ClusterBeforeTracks", withSegment(cat({cluster(0, simpleBlock(2, 0, "f")), tracks()})),
                "before the Tracks"},
        BadCase{"BlockBeforeTimecode",
                withSegment(cat({tracks(), el(0x1F43B675, cat({simpleBlock(2, 0, "f"), uintEl(0xE7, 0)}))})),
                "before its Cluster's Timecode"},
        BadCase{"XiphLacing", withSegment(cat({tracks(), cluster(0, simpleBlock(2, 0, "\x01\x02" "ab", 0x82))})),
                "Xiph lacing"},
        BadCase{"EbmlLacingInABlockGroup",
                withSegment(cat({tracks(), cluster(0, el(0xA0, el(0xA1, block(2, 0, 0x06, "ab"))))})), "EBML lacing"},
        BadCase{"BlockHeaderCut", withSegment(cat({tracks(), cluster(0, el(0xA3, {0x82, 0x00}))})), "header is cut off"},
        BadCase{"NoFrames", withSegment(cat({infoEl(), tracks(), cluster(0, simpleBlock(1, 0, "audio"))})), "no frames"},
        BadCase{"DeepNesting", nestedBlockGroups(100000), "no frames"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the built clips ----

struct SceneClip {
    std::string file;
    double fps = 0;
    std::size_t frames = 0;
};

// Expected values come from the scene file, so a clip and a scene that disagree fail the test. A
// missing key makes at() throw, which also fails it.
SceneClip sceneClip(const std::string& name) {
    std::ifstream in(testsupport::roomPath());
    const nlohmann::json v = nlohmann::json::parse(in).at("assets").at("videos").at(name);
    return {v.at("file").get<std::string>(), v.at("fps").get<double>(), v.at("frames").get<std::size_t>()};
}

TEST(WebmClips, TheBuiltClipsReadWithTheScenesFramesAt540x960InOrder) {
    for (const char* name : {"Intro", "Ending"}) {
        SCOPED_TRACE(name);
        const SceneClip clip = sceneClip(name);
        const desktop::WebmFile f = desktop::readWebm(testsupport::buildDir() + "/" + clip.file);
        ASSERT_EQ(f.video.error, "");
        EXPECT_EQ(f.video.codec, "V_VP8");
        EXPECT_EQ(f.video.width, 540);
        EXPECT_EQ(f.video.height, 960);
        EXPECT_NEAR(f.video.framesPerSecond(), clip.fps, 1e-3);
        ASSERT_EQ(f.video.frames.size(), clip.frames);
        // End of the previous frame. Requiring each offset to be at or past it proves both the
        // order and the absence of overlap.
        std::size_t end = 0;
        for (std::size_t i = 0; i < f.video.frames.size(); ++i) {
            const desktop::WebmFrame& fr = f.video.frames[i];
            ASSERT_GE(fr.offset, end) << "frame " << i << " overlaps the one before";
            ASSERT_GT(fr.size, 0u);
            end = fr.offset + fr.size;
            // A millisecond of slack allows for times stored in whole milliseconds: at 30 frames a
            // second, frame 1 is due at 33.33 ms but is stored as 33.
            EXPECT_NEAR(fr.seconds, i / clip.fps, 0.001) << "frame " << i;
        }
        // As the frames are in order, checking the last end proves that all of them lie within the
        // file.
        EXPECT_LE(end, f.bytes.size());
        // A VP8 key frame's start code, three bytes into the first frame.
        ASSERT_GE(f.video.frames[0].size, 6u);
        const std::uint8_t* first = f.frame(0).data();
        // In VP8 a cleared lowest bit in a frame's first byte marks a key frame, the only kind
        // that decodes without an earlier one.
        EXPECT_EQ((first[0] & 1), 0) << "the first frame is no key frame";
        EXPECT_TRUE(first[3] == 0x9D && first[4] == 0x01 && first[5] == 0x2A);
    }
}

TEST(WebmClips, ACutClipIsAnErrorWhereverItIsCut) {
    const SceneClip clip = sceneClip("Intro");
    const desktop::WebmFile whole = desktop::readWebm(testsupport::buildDir() + "/" + clip.file);
    ASSERT_EQ(whole.video.error, "");
    const std::size_t n = whole.bytes.size();
    // In the EBML header, in the padding after the SeekHead, in the Tracks, in the first frame,
    // halfway, one byte short.
    for (std::size_t cut : {std::size_t(1), std::size_t(5), std::size_t(30), std::size_t(200), std::size_t(330),
                            whole.video.frames[0].offset + 10, n / 2, n - 1}) {
        // The later cuts leave complete frames in front of them, and the last loses a single byte,
        // yet each must give an error and not a shorter clip.
        const Bytes part(whole.bytes.begin(), whole.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(desktop::parseWebm(part).error, "") << "cut at " << cut << " of " << n;
    }
}

TEST(WebmFiles, AMissingOrOversizedFileIsAnErrorNamingIt) {
    const testsupport::TempDir dir;
    const std::string missing = dir.path("missing.webm"), huge = dir.path("huge.webm");
    // Position 0 means that the message begins with the path.
    EXPECT_EQ(desktop::readWebm(missing).video.error.find(missing), 0u);
    // Sparse: no disk is used for it.
    { std::ofstream(huge, std::ios::binary); }
    // One byte over the limit, the smallest size that must be refused. resize_file needs an
    // existing file, which is why an empty one is created first.
    std::filesystem::resize_file(huge, desktop::kWebmMaxFileBytes + 1);
    const desktop::WebmFile f = desktop::readWebm(huge);
    EXPECT_NE(f.video.error.find("more than the 256 MiB"), std::string::npos) << f.video.error;
    EXPECT_TRUE(f.bytes.empty());
}

}  // namespace
