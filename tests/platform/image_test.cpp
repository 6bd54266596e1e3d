/*
 * Exercises JPEG encoding and decoding on generated pictures, both in memory and through files in
 * a temporary folder. Pictures are built as packed three-byte pixels, encoded, and compared with
 * what decoding returns by their mean byte difference, since JPEG does not give back exact values.
 * Refusals are tested by cutting streams short, by patching the size inside a good stream, and by
 * handing the encoder pictures whose pixel count or side is wrong. A refused decode must leave the
 * caller's image untouched.
 */
#include "platform/image.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

// Smooth colour gradients with a dark square, as a livery has.
Image SamplePicture(int32_t width, int32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Rows follow each other without padding, three bytes a pixel. At width 128, x = 2 and
            // y = 1 give (128 + 2) * 3 = byte 390.
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
            // Both bounds are exclusive: at 128 x 64 the square covers x 33 to 63 and y 17 to 31.
            const bool square = x > width / 4 && x < width / 2 && y > height / 4 && y < height / 2;
            p[0] = square ? 20 : static_cast<uint8_t>(x * 255 / width);
            p[1] = square ? 20 : static_cast<uint8_t>(y * 255 / height);
            p[2] = square ? 20 : 128;
        }
    }
    return image;
}

double MeanDifference(const Image& a, const Image& b) {
    double sum = 0;
    // The loop runs over a's length, so b must have at least as many bytes.
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

std::vector<uint8_t> Encoded(const Image& image) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(EncodeJpeg(image, 92, bytes));
    return bytes;
}

TEST(JpegImage, EncodedPictureDecodesCloseToTheOriginalAndEncodesTheSameEveryTime) {
    const Image picture = SamplePicture(128, 64);
    const std::vector<uint8_t> bytes = Encoded(picture);
    EXPECT_EQ(Encoded(picture), bytes);
    Image decoded;
    ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), decoded));
    EXPECT_EQ(decoded.width, 128);
    EXPECT_EQ(decoded.height, 64);
    ASSERT_EQ(decoded.pixels.size(), picture.pixels.size());
    EXPECT_LT(MeanDifference(decoded, picture), 3.0);
}

TEST(JpegImage, DamagedStreamsAreRefusedAndLeaveTheImageAsItWas) {
    const std::vector<uint8_t> bytes = Encoded(SamplePicture(64, 48));
    Image kept = SamplePicture(8, 8);
    const std::vector<uint8_t> keptPixels = kept.pixels;
    // Every prefix tried is shorter than the stream, starting with the empty one, and all decode
    // into the same image, so one that wrote to it would show in the checks below.
    for (size_t length = 0; length < bytes.size(); length += 13) {
        EXPECT_FALSE(DecodeJpeg(bytes.data(), length, kept)) << length;
    }
    const std::string garbage = "not a picture at all";
    EXPECT_FALSE(DecodeJpeg(garbage.data(), garbage.size(), kept));
    EXPECT_FALSE(DecodeJpeg(nullptr, 0, kept));
    EXPECT_EQ(kept.width, 8);
    EXPECT_EQ(kept.pixels, keptPixels);
}

TEST(JpegImage, PicturesBeyondTheSizeLimitsAreRefused) {
    std::vector<uint8_t> bytes = Encoded(SamplePicture(16, 16));
    // The frame header (FF C0 or FF C2): length, precision, then height and width, high byte first.
    size_t frame = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            frame = i;
            break;
        }
    }
    // A JPEG stream starts with FF D8, so the frame header cannot be at 0 and 0 can mean not
    // found.
    ASSERT_NE(frame, 0u);
    for (const auto& [height, width] : {std::pair{16, kMaxImageSide + 1}, std::pair{kMaxImageSide + 1, 16}}) {
        std::vector<uint8_t> large = bytes;
        // Marker, length and precision take 2 + 2 + 1 bytes, which puts the height at 5 and 6 and
        // the width at 7 and 8. A side of 16 is stored as 00 10.
        large[frame + 5] = static_cast<uint8_t>(height >> 8);
        large[frame + 6] = static_cast<uint8_t>(height);
        large[frame + 7] = static_cast<uint8_t>(width >> 8);
        large[frame + 8] = static_cast<uint8_t>(width);
        Image image;
        EXPECT_FALSE(DecodeJpeg(large.data(), large.size(), image)) << height << " x " << width;
    }
}

TEST(JpegImage, OnlyValidPicturesAreEncoded) {
    std::vector<uint8_t> bytes;
    Image image = SamplePicture(8, 8);
    EXPECT_FALSE(EncodeJpeg(image, 0, bytes));
    EXPECT_FALSE(EncodeJpeg(image, 101, bytes));
    // An 8 x 8 picture needs 192 bytes; this leaves 191.
    image.pixels.pop_back();
    EXPECT_FALSE(EncodeJpeg(image, 90, bytes));
    EXPECT_FALSE(EncodeJpeg(Image(), 90, bytes));
    EXPECT_FALSE(EncodeJpeg(SamplePicture(kMaxImageSide + 1, 1), 90, bytes));
}

TEST(JpegImage, FilesSaveAndLoad) {
    test::TempFolder folder;
    const Image picture = SamplePicture(32, 32);
    ASSERT_TRUE(SaveJpegFile(folder / "skin.jpg", picture, 95));
    Image loaded;
    ASSERT_TRUE(LoadJpegFile(folder / "SKIN.JPG", loaded));
    EXPECT_LT(MeanDifference(loaded, picture), 3.0);
    EXPECT_FALSE(LoadJpegFile(folder / "missing.jpg", loaded));
    folder.Write("empty.jpg", "");
    EXPECT_FALSE(LoadJpegFile(folder / "empty.jpg", loaded));
}

} // namespace
} // namespace qv::platform
