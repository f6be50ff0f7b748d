// mkimages: draws the calibration room's pictures with the library's own drawing and writes
// them as 8-bit PCX files sharing one palette:
//   back.pcx        the 640 x 480 background
//   spr1.pcx ...    the four target shapes, each with its transparent colour at (0, 0)
//   spr4.pcx
// Palette: 0 black and 255 white (the code stripes; nothing else uses them), 1 the shapes'
// transparent colour, 249 the hit colour, the rest the background's and the shapes' own.
//
//   mkimages <output directory>
#include "cxbitmap.h"
#include "cxstring.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : long {
    BLACK = 0,
    KEY = 1,
    SKY = 16,          // 16..79: the background's gradient
    GREY = 80,         // 80..95: greys, never black or white
    RED = 96,          // 96..111
    YELLOW = 112,      // 112..127
    BLUE = 128,        // 128..143
    BROWN = 144,       // 144..159
    HIT = 249,
    WHITE = 255,
};

struct Palette {
    BYTE rgb[768];
    void Set(int i, int r, int g, int b)
    {
        rgb[i * 3] = (BYTE)r;
        rgb[i * 3 + 1] = (BYTE)g;
        rgb[i * 3 + 2] = (BYTE)b;
    }
    void Ramp(int first, int count, int r0, int g0, int b0, int r1, int g1, int b1)
    {
        for (int k = 0; k < count; ++k) {
            double t = count > 1 ? (double)k / (count - 1) : 0.0;
            Set(first + k, (int)(r0 + (r1 - r0) * t + 0.5), (int)(g0 + (g1 - g0) * t + 0.5),
                (int)(b0 + (b1 - b0) * t + 0.5));
        }
    }
};

Palette MakePalette()
{
    Palette p;
    for (int i = 0; i < 256; ++i)
        p.Set(i, 128, 128, 128);
    p.Set(BLACK, 0, 0, 0);
    p.Set(KEY, 255, 0, 255);
    p.Ramp(SKY, 64, 18, 30, 70, 60, 150, 170);
    p.Ramp(GREY, 16, 40, 40, 44, 220, 220, 215);
    p.Ramp(RED, 16, 90, 10, 10, 240, 60, 40);
    p.Ramp(YELLOW, 16, 120, 100, 10, 250, 230, 90);
    p.Ramp(BLUE, 16, 10, 30, 110, 90, 150, 250);
    p.Ramp(BROWN, 16, 60, 35, 15, 200, 140, 80);
    p.Set(HIT, 30, 250, 40);
    p.Set(WHITE, 255, 255, 255);
    return p;
}

void Row(CxBitmap& b, long y, long x0, long x1, long color)
{
    if (x1 < x0)
        return;
    CxRect r(x0, y, x1, y);
    b.FillRect(&r, color);
}

bool Save(CxBitmap& b, const Palette& pal, const std::string& dir, const char* name)
{
    b.SetPalette(pal.rgb);
    std::string path = dir + "\\" + name;
    ERROR_CODE e = b.SavePCX(CxString(path.c_str()));
    if (e != ERR_NONE) {
        std::fprintf(stderr, "mkimages: cannot write %s (error %d)\n", path.c_str(), (int)e);
        return false;
    }
    return true;
}

// The background: a sky gradient over a floor with a perspective grid.
void DrawBack(CxBitmap& b)
{
    for (long y = 0; y < 480; ++y) {
        long shade = y < 300 ? SKY + (y * 63) / 299 : GREY + 2 + ((y - 300) * 5) / 179;
        Row(b, y, 0, 639, shade);
    }
    for (long x = -640; x <= 1280; x += 80)
        b.DrawLine(320 + (x - 320) / 4, 300, x, 479, GREY + 9);
    for (long y = 310, step = 8; y < 480; y += step, step += 4)
        Row(b, y, 0, 639, GREY + 9);
}

// Shape 1: a bullseye of rings.
void DrawBullseye(CxBitmap& b)
{
    const long c = 70;
    const long colors[] = {RED + 6, YELLOW + 14, RED + 12, YELLOW + 14, RED + 15};
    for (int i = 0; i < 5; ++i)
        b.FillCircle(c, c, (unsigned short)(68 - i * 13), colors[i]);
}

// Shape 2: a diamond with an inner diamond.
void DrawDiamond(CxBitmap& b)
{
    const long cx = 65, cy = 72, h = 70;
    for (long y = cy - h; y <= cy + h; ++y) {
        long half = ((h - std::labs(y - cy)) * 62) / h;
        Row(b, y, cx - half, cx + half, BLUE + 10);
        long inner = half - 24;
        if (inner > 0)
            Row(b, y, cx - inner, cx + inner, BLUE + 14);
    }
}

// Shape 3: a round-cornered plate with a cross.
void DrawPlate(CxBitmap& b)
{
    const long l = 4, t = 4, r = 145, bt = 125, rad = 22;
    CxRect mid(l + rad, t, r - rad, bt);
    b.FillRect(&mid, YELLOW + 8);
    CxRect side(l, t + rad, r, bt - rad);
    b.FillRect(&side, YELLOW + 8);
    b.FillCircle(l + rad, t + rad, (unsigned short)rad, YELLOW + 8);
    b.FillCircle(r - rad, t + rad, (unsigned short)rad, YELLOW + 8);
    b.FillCircle(l + rad, bt - rad, (unsigned short)rad, YELLOW + 8);
    b.FillCircle(r - rad, bt - rad, (unsigned short)rad, YELLOW + 8);
    CxRect v(70, 20, 80, 110), hz(20, 60, 130, 70);
    b.FillRect(&v, BROWN + 3);
    b.FillRect(&hz, BROWN + 3);
}

// Shape 4: a figure: head, shoulders and body.
void DrawFigure(CxBitmap& b)
{
    const long cx = 65;
    b.FillCircle(cx, 26, 22, GREY + 12);
    for (long y = 48; y < 146; ++y) {
        long half = y < 70 ? 20 + ((y - 48) * 40) / 22 : 60 - ((y - 70) * 12) / 75;
        Row(b, y, cx - half, cx + half, GREY + 12);
    }
    b.FillCircle(cx, 100, 24, RED + 10);
    b.FillCircle(cx, 100, 12, YELLOW + 12);
}

bool MakeShape(const Palette& pal, const std::string& dir, const char* name, long w, long h,
               void (*draw)(CxBitmap&))
{
    CxBitmap b(w, h, 8);
    CxRect all(0, 0, w - 1, h - 1);
    b.FillRect(&all, KEY);
    draw(b);
    // The transparent colour stands in the corner that the program reads it from.
    b.PutPixel(0, 0, KEY);
    return Save(b, pal, dir, name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !argv[1][0] || std::strlen(argv[1]) > 200) {
        std::fprintf(stderr, "usage: mkimages <output directory>\n");
        return 2;
    }
    std::string dir = argv[1];
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    CreateDirectoryA(dir.c_str(), nullptr);
    Palette pal = MakePalette();

    bool ok = true;
    {
        CxBitmap back(640, 480, 8);
        DrawBack(back);
        ok = Save(back, pal, dir, "back.pcx") && ok;
    }
    ok = MakeShape(pal, dir, "spr1.pcx", 140, 140, DrawBullseye) && ok;
    ok = MakeShape(pal, dir, "spr2.pcx", 130, 145, DrawDiamond) && ok;
    ok = MakeShape(pal, dir, "spr3.pcx", 150, 130, DrawPlate) && ok;
    ok = MakeShape(pal, dir, "spr4.pcx", 130, 148, DrawFigure) && ok;
    return ok ? 0 : 1;
}
