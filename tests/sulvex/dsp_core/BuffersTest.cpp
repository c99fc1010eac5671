/*
 * Checks the memory helpers and small buffer classes under the DSP code, from raw aligned blocks
 * up to the objects that own them. The raw allocator is tried first, then the float buffers with
 * their zeroing and replacement, then the two classes that resize such storage. Tests often write
 * a nonzero value before a resize, so a zero read afterwards proves that old contents were
 * dropped. Several checks, such as freeing null, have no assertion and pass by returning normally.
 * The last test reads global processor flags, which the query has to fill first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "sulvex/effect/dsp/AlignedMemory.h"
#include "sulvex/effect/dsp/CFloatBuffer.h"
#include "sulvex/effect/dsp/CpuFeatures.h"
#include "sulvex/effect/dsp/CLevelDetection.h"

using namespace DSP;

TEST(AlignedMalloc, PowerOfTwoAlignmentsGiveAlignedWritableBlocks) {
    for (unsigned long alignment : {2UL, 4UL, 8UL, 16UL, 32UL, 64UL, 4096UL}) {
        for (unsigned long size : {0UL, 1UL, 3UL, 100UL, 10000UL}) {
            void* p = aligned_malloc(size, alignment);
            ASSERT_NE(p, nullptr) << "alignment " << alignment << " size " << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << "alignment " << alignment;
            // Size 0 is skipped because size - 1 would wrap round to the largest unsigned value.
            if (size) static_cast<unsigned char*>(p)[size - 1] = 0xAB;  // the whole block is usable
            aligned_free(p);
        }
    }
}

TEST(AlignedMalloc, RefusesBadAlignmentsAndOverflowingSizes) {
    // 24 is a multiple of 8 but not a power of two, so being divisible by a smaller alignment is
    // not enough.
    EXPECT_EQ(aligned_malloc(100, 24), nullptr);
    EXPECT_EQ(aligned_malloc(100, 3), nullptr);
    // Adding 16 bytes for alignment to this size would wrap round to 7, so an unchecked sum would
    // ask for a tiny block and appear to succeed.
    const unsigned long huge = std::numeric_limits<unsigned long>::max() - 8;
    EXPECT_EQ(aligned_malloc(huge, 16), nullptr);
    aligned_free(nullptr);
}

TEST(AlignedMalloc, AlignmentZeroOrOneIsPlainMalloc) {
    for (unsigned long alignment : {0UL, 1UL}) {
        void* p = aligned_malloc(100, alignment);
        ASSERT_NE(p, nullptr);
        std::free(p);  // a plain block: the sanitizer would flag a mismatched free
    }
}

TEST(FloatBuffers, EmptyBuffersAreZeroedAndSixteenByteAligned) {
    for (long n : {1L, 5L, 512L, 4097L}) {
        float* b = MEMORY::getEmptyBufferFloat(n);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
        // ASSERT stops at the first nonzero float, so a bad block gives one message and not
        // thousands.
        for (long i = 0; i < n; ++i) ASSERT_EQ(b[i], 0.f) << "n=" << n << " index " << i;
        MEMORY::freeBuffer(b);
    }
    EXPECT_EQ(MEMORY::getEmptyBufferFloat(0L), nullptr);
    EXPECT_EQ(MEMORY::getEmptyBufferFloat(-5L), nullptr);
    // This many floats of four bytes each cannot be expressed as a byte count, so the request has
    // to fail before the multiplication wraps.
    EXPECT_EQ(MEMORY::getEmptyBufferFloat(std::numeric_limits<long>::max()), nullptr);
    MEMORY::freeBuffer(nullptr);
}

TEST(FloatBuffers, ReplacingABufferFreesTheOldOne) {
    float* b = MEMORY::getEmptyBufferFloat(8L);
    b[0] = 1.f;
    // The pointer is passed by reference: b itself is redirected to the new block, and a count of
    // 0 below leaves it null.
    MEMORY::getEmptyBufferFloat(b, 16);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b[0], 0.f);
    MEMORY::getEmptyBufferFloat(b, 0);
    EXPECT_EQ(b, nullptr);  // the leak checker sees both old buffers freed
}

TEST(CFloatBuffer, SizeClearAndShift) {
    MEMORY::CFloatBuffer buf;
    EXPECT_EQ(buf.getSize(), 0);
    EXPECT_EQ(buf.getData(), nullptr);
    buf.setSize(6);
    ASSERT_NE(buf.getData(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buf.getData()) % 16, 0u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(buf.getData()[i], 0.f);
    std::iota(buf.getData(), buf.getData() + 6, 1.f);  // 1 2 3 4 5 6

    // Only the first 6 - 2 = 4 floats are overwritten, and the last two keep their old 5 and 6.
    // Callers who need silence there must write it themselves.
    buf.shiftLeft(2);
    EXPECT_EQ(std::vector<float>(buf.getData(), buf.getData() + 6), (std::vector<float>{3, 4, 5, 6, 5, 6}));
    // Shifts of zero, below zero, or of the whole size and more change nothing; a full shift does
    // not clear the buffer.
    for (int n : {0, -1, 6, 7}) {
        std::vector<float> before(buf.getData(), buf.getData() + 6);
        buf.shiftLeft(n);
        EXPECT_EQ(std::vector<float>(buf.getData(), buf.getData() + 6), before) << "shift " << n;
    }
    buf.clear();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(buf.getData()[i], 0.f);

    buf.getData()[0] = 9.f;
    buf.setSize(3);  // contents are not kept
    EXPECT_EQ(buf.getSize(), 3);
    EXPECT_EQ(buf.getData()[0], 0.f);
    // Size 0 set explicitly differs from a fresh object, whose data pointer is null, so a null
    // test does not tell whether the buffer is empty.
    buf.setSize(0);
    EXPECT_NE(buf.getData(), nullptr);  // a valid block of no floats
    EXPECT_EQ(buf.getSize(), 0);
    buf.clear();
    buf.shiftLeft(1);
}

TEST(CLevelDetection, WindowFollowsTheSizeAndResetsThePosition) {
    Analyse::CLevelDetection level;
    EXPECT_EQ(level.getBuffer(), nullptr);
    EXPECT_EQ(level.getBufferSize(), 0);
    EXPECT_EQ(level.getPosition(), 0);
    level.setBufferSize(128);
    ASSERT_NE(level.getBuffer(), nullptr);
    EXPECT_EQ(level.getBufferSize(), 128);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(level.getBuffer()) % 16, 0u);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(level.getBuffer()[i], 0.f);
    // Index 5 also lies inside the later window of 64, so the same place can be read again after
    // the resize.
    level.getBuffer()[5] = 1.f;
    level.setBufferSize(64);
    EXPECT_EQ(level.getBufferSize(), 64);
    EXPECT_EQ(level.getBuffer()[5], 0.f);
    // Unlike CFloatBuffer, a size of 0 here leaves a null pointer.
    level.setBufferSize(0);
    EXPECT_EQ(level.getBuffer(), nullptr);
    EXPECT_EQ(level.getBufferSize(), 0);
    // A negative size is stored and reported as given although there is no buffer, so code that
    // loops or allocates by getBufferSize must allow for values below zero.
    level.setBufferSize(-3);
    EXPECT_EQ(level.getBuffer(), nullptr);
    EXPECT_EQ(level.getBufferSize(), -3);
}

// The processor query answers the same every time and sets the SSE3 switch to its answer.
TEST(CpuFeatures, QueryFillsTheRecordAndTheSwitch) {
    const bool sse3 = DSP::canProcessSSE3();
    EXPECT_EQ(DSP::canProcessSSE3(), sse3);
    EXPECT_EQ(DSP::DSP_SSE3_enable, sse3);
    EXPECT_EQ(DSP::gCpu.sse3, sse3);
    // The record's size is fixed at seven bytes, so adding a field fails here until this number is
    // changed too.
    EXPECT_EQ(sizeof DSP::gCpu, 7u);
#if defined(__x86_64__)
    EXPECT_TRUE(DSP::gCpu.sse2);  // every x86-64 processor has it
#endif
}
