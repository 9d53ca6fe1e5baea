// What every drawing export owes the caller's device context: its pens are
// created, selected over the caller's pen and deleted, and the caller's pen
// is selected again on return.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <SDKVarnokDLL/sdk_api.h>
#include "tests/libs/surfaces/recording.h"

namespace {

using rendertest::Recording;

TEST(DrawingPens, EachExportLeavesTheCallersOwnPenSelected) {
    const PanelRect panel{520, 420, 10, 10, 10, 10};
    std::array<uint16_t, 501> x{}, y{};
    x.fill(100);
    y.fill(100);
    const PenColor color{1, 2, 3};
    struct Row {
        const char *description;
        std::function<uint16_t(SdkDrawSurface *)> draw;
        size_t pens;
    };
    const Row rows[] = {
        {"graticule", [&](SdkDrawSurface *dc) { return sdMainPanelDrawGrid(dc, &panel); }, 2},
        {"trace", [&](SdkDrawSurface *dc) { return sdDisplayData(dc, &panel, 1, x.data(), &color); },
         1},
        {"x-y figure",
         [&](SdkDrawSurface *dc) { return sdDisplayDataXYMode(dc, &panel, 0, x.data(), y.data()); },
         1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        Recording recording;
        SdkDrawSurface *dc = recording.Dc();
        const uintptr_t callersPen = dc->createPen(dc->context, SDK_PS_SOLID, 1, 0xFF);
        ASSERT_EQ(dc->selectObject(dc->context, callersPen), SURF_STOCK_PEN);
        surfRecordingClearCalls(recording.Surface());

        EXPECT_EQ(row.draw(dc), 1);
        EXPECT_EQ(recording.PenUses(callersPen, 1).size(), row.pens);
    }
}

}  // namespace
