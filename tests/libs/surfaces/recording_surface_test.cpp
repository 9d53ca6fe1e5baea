/*
 * Drives a recording surface through its drawing functions and then checks the log and the pen
 * bookkeeping it kept. One test makes a balanced create, select, draw, restore and delete sequence
 * and compares log entries by index; the other holds two pens at once and tries unknown, selected,
 * stock and deleted handles. Each test owns a fresh Recording, so log indices and live-pen counts
 * start from zero.
 */
#include <gtest/gtest.h>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "tests/libs/surfaces/recording.h"

namespace {

using rendertest::Recording;

TEST(RecordingSurface, LogsEveryCallWithItsArgumentsAndResult) {
    Recording recording;
    SdkDrawSurface *dc = recording.Dc();
    const uintptr_t pen = dc->createPen(dc->context, SDK_PS_DOT, 1, 0x123456);
    EXPECT_EQ(dc->selectObject(dc->context, pen), SURF_STOCK_PEN);
    dc->moveToEx(dc->context, -3, 7);
    dc->lineTo(dc->context, 9, -11);
    EXPECT_EQ(dc->selectObject(dc->context, SURF_STOCK_PEN), pen);
    EXPECT_EQ(dc->deleteObject(dc->context, pen), 1);

    const std::vector<SurfCall> calls = recording.Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].op, SURF_OP_CREATE_PEN);
    EXPECT_EQ(calls[0].style, SDK_PS_DOT);
    EXPECT_EQ(calls[0].width, 1);
    EXPECT_EQ(calls[0].color, 0x123456u);
    EXPECT_EQ(calls[0].result, pen);
    EXPECT_EQ(calls[1].op, SURF_OP_SELECT_OBJECT);
    EXPECT_EQ(calls[1].object, pen);
    EXPECT_EQ(calls[1].result, SURF_STOCK_PEN);
    EXPECT_EQ(calls[2].op, SURF_OP_MOVE_TO);
    EXPECT_EQ(calls[2].x, -3);
    EXPECT_EQ(calls[2].y, 7);
    EXPECT_EQ(calls[3].op, SURF_OP_LINE_TO);
    EXPECT_EQ(calls[3].x, 9);
    EXPECT_EQ(calls[3].y, -11);
    EXPECT_EQ(calls[5].op, SURF_OP_DELETE_OBJECT);
    EXPECT_EQ(calls[5].object, pen);
    EXPECT_EQ(calls[5].result, 1u);

    SurfCall untouched{};
    untouched.op = 99;
    // Six calls were logged, so index 6 is one past the end: the fetch returns 0 and must not
    // write to the caller's struct, which the 99 set beforehand shows.
    EXPECT_EQ(surfRecordingCall(recording.Surface(), 6, &untouched), 0);
    EXPECT_EQ(untouched.op, 99);
}

TEST(RecordingSurface, PenHandlesAreDistinctAndMisuseFails) {
    Recording recording;
    SdkDrawSurface *dc = recording.Dc();
    void *c = dc->context;
    const uintptr_t first = dc->createPen(c, SDK_PS_SOLID, 1, 0);
    const uintptr_t second = dc->createPen(c, SDK_PS_SOLID, 1, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(first, SURF_STOCK_PEN);
    EXPECT_EQ(surfRecordingLivePens(recording.Surface()), 2u);

    EXPECT_EQ(dc->selectObject(c, 0xBAD), 0u) << "unknown handle";
    EXPECT_EQ(surfRecordingSelectedObject(recording.Surface()), SURF_STOCK_PEN);
    // Selecting returns the handle selected before, so getting the stock pen here also shows that
    // the failed selection left it in place.
    EXPECT_EQ(dc->selectObject(c, first), SURF_STOCK_PEN);
    EXPECT_EQ(dc->deleteObject(c, first), 0) << "still selected";
    EXPECT_EQ(dc->deleteObject(c, SURF_STOCK_PEN), 0) << "stock pen";
    EXPECT_EQ(dc->deleteObject(c, second), 1);
    EXPECT_EQ(dc->deleteObject(c, second), 0) << "deleted twice";
    EXPECT_EQ(dc->selectObject(c, second), 0u) << "deleted pen";
    EXPECT_EQ(surfRecordingSelectedObject(recording.Surface()), first);
    // The refused deletion must leave the first pen counted; only the second is gone.
    EXPECT_EQ(surfRecordingLivePens(recording.Surface()), 1u);

    // A handle is never handed out twice.
    const uintptr_t third = dc->createPen(c, SDK_PS_SOLID, 1, 0);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
}

}  // namespace
