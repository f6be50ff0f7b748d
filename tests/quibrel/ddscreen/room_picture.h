// The calibration room as a picture of the X screen shows it: how much of the room's
// background it shows, and how much of the statistics' rows changed between two pictures.
// `origin` is the screen point where the program's client area begins.
#ifndef ROOM_PICTURE_H
#define ROOM_PICTURE_H

#include "quibrel_driver.h"
#include "xscreen_fixture.h"

#include <gtest/gtest.h>

namespace roompicture {

inline const qtest::Pictures& Art()
{
    static qtest::Pictures pictures;
    static bool loaded = pictures.Load();
    EXPECT_TRUE(loaded) << "the program's pictures";
    return pictures;
}

// The share of the screen below the labels and above the statistics that shows the room's
// background picture as it is (whatever the targets cover).
inline double RoomShare(const xscreen::Picture& shot, POINT origin = {0, 0})
{
    const qtest::Pictures& p = Art();
    long same = 0, all = 0;
    for (long y = 20; y < 449; ++y)
        for (long x = 0; x < 640; ++x, ++all) {
            COLORREF c = p.palette[p.back.at(x, y)];
            uint32_t rgb = ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
            same += shot.At(origin.x + x, origin.y + y) == rgb;
        }
    return all ? (double)same / (double)all : 0.0;
}

// The pixels of the statistics' rows that differ between two pictures.
inline long StatsChange(const xscreen::Picture& a, const xscreen::Picture& b, POINT origin = {0, 0})
{
    long n = 0;
    for (long y = 449; y < 480; ++y)
        for (long x = 0; x < 640; ++x)
            n += a.At(origin.x + x, origin.y + y) != b.At(origin.x + x, origin.y + y);
    return n;
}

} // namespace roompicture

#endif
