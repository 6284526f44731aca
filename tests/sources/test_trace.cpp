// Image tracing as a user meets it: which files count as images, reading (and refusing hostile
// files), what counts as the shape, and the traced contours.
#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdint>

namespace kv::test {
namespace {

// Each test gets its own temporary directory, which QTemporaryDir removes with the fixture, so
// fixed file names cannot clash between tests.
class Images : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Without a format Qt goes by the file suffix, and a quality of -1 means its default. EXPECT
    // is used because ASSERT cannot return from a function that has a result.
    std::string save(const QImage& img, const char* name, const char* fmt = nullptr, int quality = -1) const {
        EXPECT_TRUE(img.save(QString::fromStdString(path(name)), fmt, quality)) << name;
        return path(name);
    }
    // Puts the bytes down as they are, for files no image writer would make. The QFile closes as
    // it goes out of scope, so the data is on file before the caller opens the path.
    std::string write(const char* name, const QByteArray& bytes) const {
        QFile f(QString::fromStdString(path(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
};

QByteArray encoded(const QImage& img, const char* fmt) {
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, fmt);
    return b;
}

// The bitwise CRC-32 that PNG chunks carry: start with all ones, take the low bit first,
// complement at the end. The term 0u - (c & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied only when a one is shifted out.
std::uint32_t crc32(const QByteArray& b) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : b) {
        // Plain char may be signed; without the cast a byte from 0x80 up would be sign-extended
        // and disturb the upper 24 bits.
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A tiny PNG whose header declares w x h pixels (a decompression bomb when large).
QByteArray png_declaring(std::uint32_t w, std::uint32_t h) {
    // Starts from a valid one-pixel PNG, so that after patching only the declared size disagrees
    // with the data.
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::black);
    QByteArray b = encoded(one, "PNG");
    // IHDR data starts at byte 16 (8 signature, 4 length, 4 type); its CRC follows 13 bytes on.
    for (int i = 0; i < 4; ++i) {
        // PNG stores numbers with the highest byte first. A width of 100000 is 0x000186A0 and goes
        // in as 00, 01, 86, A0.
        b[16 + i] = static_cast<char>((w >> (24 - 8 * i)) & 0xFF);
        b[20 + i] = static_cast<char>((h >> (24 - 8 * i)) & 0xFF);
    }
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // byte 12. Left stale, it would give a decoder a reason to reject the file before the size
    // mattered.
    const std::uint32_t crc = crc32(b.mid(12, 17));
    for (int i = 0; i < 4; ++i) b[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
    return b;
}

QImage filled(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

TEST(ImageFiles, IsImageByExtensionInAnyCase) {
    struct Case {
        const char* path;
        bool image;
    };
    // Only the last extension decides, so "a.png.txt" is no image, and neither is a bare "png"
    // without a dot. The paths need not exist.
    const Case cases[] = {{"a.png", true},       {"LOGO.JPG", true},   {"x.Jpeg", true},  {"d/b.bmp", true},
                          {"c.gif", true},       {"scan.TIF", true},   {"s.tiff", true},  {"w.webp", true},
                          {"drawing.svg", false}, {"plan.dxf", false}, {"png", false},    {"a.png.txt", false}};
    for (const Case& c : cases) EXPECT_EQ(is_image(c.path), c.image) << c.path;
}

TEST_F(Images, DiscWithHoleTracesToTwoContoursInEveryFormat) {
    const QImage img = disc_with_hole(300, 200, 160, 60);
    struct Case {
        const char* name;
        const char* fmt;
    };
    for (const Case& c : {Case{"disc.png", "PNG"}, Case{"disc.jpg", "JPEG"}, Case{"disc.bmp", "BMP"},
                          Case{"disc.tif", "TIFF"}, Case{"disc.webp", "WEBP"}}) {
        // Quality 90 still leaves the JPEG slightly altered around the edges, which is why the
        // sizes below are allowed to be 2.5 pixels off.
        const auto [loaded, arr] = load_image(save(img, c.name, c.fmt, 90));
        ASSERT_EQ(arr.w, 300) << c.name;
        ASSERT_EQ(arr.h, 200) << c.name;
        const Polylines rings = trace(make_mask(arr));
        ASSERT_EQ(rings.size(), 2u) << c.name;
        // The outer ring comes first and its hole second; the checks rely on that order.
        const Box outer = bbox({rings[0]}), hole = bbox({rings[1]});
        EXPECT_NEAR(outer.maxx - outer.minx, 160, 2.5) << c.name;
        EXPECT_NEAR(hole.maxx - hole.minx, 60, 2.5) << c.name;
        EXPECT_NEAR((outer.minx + outer.maxx) / 2, 150, 1.0) << c.name;
        for (const Polyline& r : rings) EXPECT_TRUE(is_closed(r)) << c.name;
    }
}

TEST_F(Images, LargeImagesAreTracedAtMostThousandPixelsWide) {
    // The scale is 1000 / 4000, a quarter, so the height of 2000 becomes 500 and the proportions
    // hold.
    const auto [img, arr] = load_image(save(filled(4000, 2000, Qt::white), "big.png"));
    EXPECT_EQ(img.size(), QSize(1000, 500));
    EXPECT_EQ(img.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(arr.w, 1000);
    EXPECT_EQ(arr.h, 500);
    // Four bytes per pixel with no padding between rows, 2,000,000 in all.
    EXPECT_EQ(arr.rgba.size(), 1000u * 500u * 4u);
}

TEST_F(Images, HostileFilesAreRefusedWithTheMessage) {
    const QByteArray jpeg = encoded(disc_with_hole(300, 200, 160, 60), "JPEG");
    const QByteArray png = encoded(disc_with_hole(300, 200, 160, 60), "PNG");
    // The name passes as an image by its extension, so the refusal has to come from the attempt to
    // read it.
    QDir(dir.path()).mkdir("folder.png");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"decompression bomb", write("bomb.png", png_declaring(100000, 100000))},
        {"truncated JPEG", write("cut.jpg", jpeg.left(jpeg.size() / 2))},
        {"truncated PNG", write("cut.png", png.left(png.size() / 2))},
        {"zero-byte file", write("empty.png", QByteArray())},
        {"garbage", write("noise.gif", QByteArray("GIF89a this is not a picture at all"))},
        {"directory named like an image", path("folder.png")},
        {"missing file", path("nowhere.png")},
    };
    for (const Case& c : cases) {
        // Written out instead of EXPECT_THROW because the message counts too: each kind of bad
        // file must give the same text. An exception of another type is not caught here and fails
        // the test.
        try {
            load_image(c.path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ImageError& e) {
            EXPECT_STREQ(e.what(), "Slikata ne moze da se procita.") << c.name;
        }
    }
}

TEST_F(Images, ProgressiveOrPaddedJpegAndPngUnderAWrongNameStillRead) {
    const QImage img = disc_with_hole(300, 200, 160, 60);
    QByteArray jpeg = encoded(img, "JPEG");
    // Zero bytes after the end of the picture data must not make the file count as damaged.
    jpeg.append(QByteArray(64, '\0'));
    EXPECT_EQ(trace(make_mask(load_image(write("padded.jpg", jpeg)).second)).size(), 2u);
    // The file holds PNG data under a .jpg name, so the format has to be recognised from the
    // content.
    EXPECT_EQ(trace(make_mask(load_image(write("really-png.jpg", encoded(img, "PNG"))).second)).size(), 2u);

    QByteArray progressive;
    QBuffer buf(&progressive);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "JPEG");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(img));
    EXPECT_EQ(trace(make_mask(load_image(write("progressive.jpg", progressive)).second)).size(), 2u);
    // A progressive JPEG sends the whole picture coarsely first and refines it in later scans. Cut
    // at two thirds, it may still decode to a full-sized image, and it must be refused all the
    // same.
    EXPECT_THROW(load_image(write("progressive-cut.jpg", progressive.left(progressive.size() * 2 / 3))), ImageError);
}

TEST(Mask, WhatCountsAsTheShape) {
    // One pixel each: opaque black, opaque white, opaque grey (130), fully transparent black.
    PixelArray arr;
    arr.w = 4;
    arr.h = 1;
    arr.rgba = {0, 0, 0, 255, 255, 255, 255, 255, 130, 130, 130, 255, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::string source;
        int threshold;
        bool invert;
        std::vector<std::uint8_t> mask;
    };
    // The transparent pixel is black underneath but counts as white for "dark" and "light": at 254
    // grey 130 is below the threshold and set, while the transparent one is not. For "alpha" the
    // colour plays no part. One transparent pixel in four is enough for "auto" to choose alpha.
    const Case cases[] = {
        {"dark: below the threshold", "dark", 128, false, {1, 0, 0, 0}},
        {"light: above the threshold", "light", 128, false, {0, 1, 1, 1}},
        {"transparent is white under dark at 254", "dark", 254, false, {1, 0, 1, 0}},
        {"transparent is white under light at 1", "light", 1, false, {0, 1, 1, 1}},
        {"alpha: opaque pixels", "alpha", 128, false, {1, 1, 1, 0}},
        {"auto with a transparent quarter uses alpha", "auto", 128, false, {1, 1, 1, 0}},
        {"unknown source counts as dark", "bogus", 128, false, {1, 0, 0, 0}},
        {"invert negates", "dark", 128, true, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const Mask m = make_mask(arr, c.source, c.threshold, c.invert);
        EXPECT_EQ(m.v, c.mask) << c.name;
    }
}

TEST(Mask, AutoNeedsMoreThanTwoPercentTransparent) {
    struct Case {
        int transparent;  // of 100 pixels, all black
        std::size_t set;
    };
    for (const Case& c : {Case{2, 98}, Case{3, 97}}) {
        PixelArray arr;
        arr.w = 100;
        arr.h = 1;
        for (int i = 0; i < 100; ++i) arr.rgba.insert(arr.rgba.end(), {0, 0, 0, std::uint8_t(i < c.transparent ? 0 : 255)});
        const Mask m = make_mask(arr);
        EXPECT_EQ(std::size_t(std::count(m.v.begin(), m.v.end(), 1)), c.set) << c.transparent;
    }
}

TEST_F(Images, TransparentBackgroundTracesTheOpaquePartWhateverItsColour) {
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(QRect(50, 20, 100, 60), Qt::white);  // white: "dark" alone would find nothing
    // Painting has to be finished before the image is saved.
    p.end();
    // No smoothing, so the box can be compared exactly. Of 20,000 pixels 14,000 are transparent,
    // and "auto" therefore goes by alpha. Rows 20 to 80 of 100 turn into y 20 to 80 after the
    // flip, since the block is centred.
    const Polylines rings = trace(make_mask(load_image(save(img, "logo.png")).second), 0, 0.1);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(bbox(rings), (Box{50, 20, 150, 80}));
}

// Pixels on the border are flipped as well, so the set area reaches the image's edge and the
// tracer has to close a ring there.
Mask inverted(Mask m) {
    for (auto& v : m.v) v = !v;
    return m;
}

TEST(Trace, RingsInPixelUnitsWithYUp) {
    struct Case {
        const char* name;
        Mask mask;
        int smooth;
        double speck;
        std::vector<Box> boxes;  // of the output rings, in order
    };
    // A pixel row r in a mask h rows high covers y from h - r - 1 to h - r, so row 0 of 3 lies
    // between 2 and 3. The speck limit works on shapes and holes alike: the lone pixel is kept at
    // 0 and dropped at 10, and the one-pixel hole is filled at 5.
    const Case cases[] = {
        {"nothing set", mask_of({"...", "..."}), 2, 0.1, {}},
        {"single pixel with speck 0 is a unit square", mask_of({"....", ".#..", "...."}), 0, 0.0, {{1, 1, 2, 2}}},
        {"single pixel is a speck at 0.1 %", mask_of({"....", ".#..", "...."}), 0, 10.0, {}},
        {"row 0 is the top", mask_of({"##..", "....", "...."}), 0, 0.0, {{0, 2, 2, 3}}},
        {"inverted shape: border ring with the shape as its hole",
         inverted(mask_of({"......", "..##..", "..##..", "......"})), 0, 0.0, {{0, 0, 6, 4}, {2, 1, 4, 3}}},
        {"small hole filled in", mask_of({"##########", "##########", "####.#####", "##########"}), 0, 5.0,
         {{0, 0, 10, 4}}},
    };
    for (const Case& c : cases) {
        const Polylines rings = trace(c.mask, c.smooth, c.speck);
        // Stops the test on a wrong count, before the loop indexes c.boxes by ring.
        ASSERT_EQ(rings.size(), c.boxes.size()) << c.name;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            EXPECT_TRUE(is_closed(rings[i])) << c.name;
            EXPECT_EQ(bbox({rings[i]}), c.boxes[i]) << c.name << " ring " << i;
        }
    }
    const Polylines unit = trace(mask_of({".#."}), 0, 0.0);
    ASSERT_EQ(unit.size(), 1u);
    EXPECT_EQ(unit[0].size(), 5u) << "four corners and the closing point";
}

TEST(Trace, SmoothingRoundsCornersAndDoublesPointsPerPass) {
    // Given without a closing point. The pass still cuts the edge from the last point back to the
    // first, or four points would not become eight.
    const Polyline square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_EQ(_chaikin(square, 0), square);
    const Polyline one = _chaikin(square, 1);
    ASSERT_EQ(one.size(), 8u);
    // Each edge is replaced by the points at a quarter and three quarters of its length: from (0,
    // 0) to (4, 0) these are x = 1 and x = 3.
    EXPECT_EQ(one[0], (Point{1, 0}));
    EXPECT_EQ(one[1], (Point{3, 0}));
    // Each pass doubles the count: 4, 8, 16, 32.
    EXPECT_EQ(_chaikin(square, 3).size(), 32u);

    // A smoothed 40 x 40 block keeps its size to within the corner cut and loses its corners.
    Mask block;
    block.w = block.h = 60;
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 60; ++c) block.v.push_back(r >= 10 && r < 50 && c >= 10 && c < 50);
    const Polylines rings = trace(block, 2, 0.1);
    ASSERT_EQ(rings.size(), 1u);
    const Box b = bbox(rings);
    // Cutting corners places new points on the existing edges, so the straight sides keep their
    // lines and the box stays at 10 and 50; only the corner points themselves disappear.
    EXPECT_NEAR(b.minx, 10, 1e-9);
    EXPECT_NEAR(b.maxx, 50, 1e-9);
    for (const Point& p : rings[0]) EXPECT_FALSE(p.x == 10 && p.y == 10) << "corner cut";
}

TEST(Trace, ScaledToTheChosenWidthFromTheOrigin) {
    const Polylines px = {{{10, 20}, {410, 20}, {410, 220}, {10, 220}, {10, 20}}};
    // The ring is 400 wide and 200 high, so the factor is 100 / 400 = 0.25 and the height becomes
    // 50. Its offset of (10, 20) is taken off, which puts the lower left corner at the origin.
    const Polylines mm = scale_to_width(px, 100.0);
    EXPECT_EQ(bbox(mm), (Box{0, 0, 100, 50}));
    EXPECT_TRUE(scale_to_width({}, 100.0).empty());
    // Dividing by a width of zero is avoided by keeping the size: the line is still 10 high and
    // only moves from x = 5 to 0.
    const Polylines flat = scale_to_width({{{5, 0}, {5, 10}}}, 100.0);  // no width: factor 1
    EXPECT_EQ(bbox(flat), (Box{0, 0, 0, 10}));
}

}  // namespace
}  // namespace kv::test
