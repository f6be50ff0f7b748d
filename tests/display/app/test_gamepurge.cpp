// A game on a real window whose memory runs short: sprites loaded from BMP, PCX, Targa and
// ZYL files, one from a file already in memory, a drawn one, a text and a background. One
// large allocation is refused (the allocator's own hooks: the system allocator refuses
// large blocks, and the purge sees no free memory); the whole screen is drawn again, and
// the X screen shows the same picture as before, pixel for pixel.
#include "winapp_fixture.h"
#include "xscreen_fixture.h"
#include "cxbitmap.h"
#include "cxbuffer.h"
#include "cxfile.h"
#include "cxgame.h"
#include "cxsprite.h"
#include "cxtext.h"
#include "cxtimer.h"
#include "failalloc.h"
#include "zylfile.h"
#include "zylmsgbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace winapptest;

namespace {

std::string Dir()
{
    static std::string dir = zyltest::TempDir("gamepurge");
    return dir;
}
std::string InDir(const char* name) { return Dir() + "\\" + name; }

// A picture of its own in an 8-bit surface: stripes and steps, no index 0xCC or 0xDD.
void Paint(CxDrawSurface& s, int seed)
{
    s.Lock();
    BYTE* bits = static_cast<BYTE*>(s.GetBits());
    for (long y = 0; y < s.GetHeight(); ++y)
        for (long x = 0; x < s.GetWidth(); ++x)
            bits[y * s.GetPitch() + x] = (BYTE)(10 + ((x / 3 + y / 2) * 7 + seed * 31) % 190);
    s.UnLock();
}

void PutU32(std::string& f, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i)
        f[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
}

// An 8-bit bottom-up BMP with a grey colour table (the library writes no BMP files).
std::string Bmp8(long width, long height, int seed)
{
    const long rowBytes = (width + 3) / 4 * 4;
    std::string f(1078 + (size_t)(rowBytes * height), '\0');
    f[0] = 'B';
    f[1] = 'M';
    PutU32(f, 2, (unsigned long)f.size());
    PutU32(f, 10, 1078);
    PutU32(f, 14, 40);
    PutU32(f, 18, (unsigned long)width);
    PutU32(f, 22, (unsigned long)height);
    f[26] = 1;
    f[28] = 8;
    PutU32(f, 34, (unsigned long)(rowBytes * height));
    PutU32(f, 46, 256);
    for (int i = 0; i < 256; ++i)
        f[54 + (size_t)i * 4] = f[55 + (size_t)i * 4] = f[56 + (size_t)i * 4] = (char)i;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            f[1078 + (size_t)(y * rowBytes + x)] = (char)(20 + ((x + 2 * y) * 11 + seed) % 180);
    return f;
}

unsigned long Clock() { return 5000; }   // the labels keep their texts
long AnswerContinue(const char*, const char*, const char*, const char*) { return 0; }

// The game's one activity: a background loaded from a PCX file, sprites from files of the
// four formats and from a buffer, a drawn sprite and a text over them.
class SceneActivity : public ActivityBase {
public:
    ~SceneActivity() override { Clear(); }
    ERROR_CODE Start() override
    {
        Create(0, 0, 640, 480, nullptr, 0);
        Load(CxString(InDir("back.pcx").c_str()), 1);
        const char* files[] = {"sprite.bmp", "sprite.pcx", "sprite.tga", "sprite.zyl"};
        for (int i = 0; i < 4; ++i) {
            CxSprite* s = Add(ZYL_NEW CxSprite(), 40 + 140 * i, 60);
            s->Load(CxString(InDir(files[i]).c_str()), 1);
            loaded.push_back(s);
        }
        CxFileBuffer buffer;
        LoadFile(InDir("buffer.pcx").c_str(), buffer);
        fromBuffer = Add(ZYL_NEW CxSprite(), 40, 260);
        fromBuffer->Load(buffer, 1);
        drawn = Add(ZYL_NEW CxSprite(), 300, 260);
        drawn->CreateSurface(120, 90, 8);
        Paint(*drawn->GetImage(), 9);
        text = ZYL_NEW CxText();
        text->Create(200, 400, 240, 20, this, 0);
        text->SetFont(-1);
        text->SetTextColor(0);
        text->SetText(CxString("Nothing changes here"));
        text->ShowWindow();
        ShowWindow();
        return ActivityBase::Start();
    }
    ERROR_CODE Stop() override
    {
        Clear();
        return ActivityBase::Stop();
    }

    std::vector<CxSprite*> loaded;
    CxSprite* fromBuffer = nullptr;
    CxSprite* drawn = nullptr;
    CxText* text = nullptr;

private:
    CxSprite* Add(CxSprite* s, long x, long y)
    {
        s->SetParent(this);
        s->SetPos(x, y);
        s->Show();
        m_cMine.push_back(s);
        return s;
    }
    void Clear()
    {
        delete text;
        text = nullptr;
        for (CxSprite* s : m_cMine)
            delete s;
        m_cMine.clear();
        loaded.clear();
        fromBuffer = drawn = nullptr;
    }
    std::vector<CxSprite*> m_cMine;
};

class PurgeGame : public CxGame {
public:
    explicit PurgeGame(const CxAppDescription& d) : CxGame(d) {}
    ActivityBase* CreateActivity(long id) override { return id == 0 ? ZYL_NEW SceneActivity() : nullptr; }
};

// The screen surface as the window shows it, one colour per pixel through the palette.
std::vector<unsigned long> ScreenColours(CxGame* game)
{
    std::vector<unsigned long> out;
    CxDrawSurface* s = CxDisplayObject::GetScreenSurface();
    s->Lock();
    const BYTE* bits = static_cast<const BYTE*>(s->GetBits());
    for (long y = 0; bits && y < 480; ++y)
        for (long x = 0; x < 640; ++x)
            out.push_back(PaletteRGB(game->GetPalette(), bits[y * s->GetPitch() + x]));
    s->UnLock();
    return out;
}

} // namespace

TEST(GamePurge, ARefusedAllocationChangesNothingOnTheScreen)
{
    // The pictures, written by the library's writers (and a BMP by hand).
    const char* saved[] = {"back.pcx", "sprite.pcx", "sprite.tga", "sprite.zyl", "buffer.pcx"};
    const long sizes[][2] = {{640, 480}, {100, 120}, {110, 100}, {90, 130}, {200, 110}};
    for (int i = 0; i < 5; ++i) {
        CxBitmap b(sizes[i][0], sizes[i][1], 8);
        Paint(b, i);
        ASSERT_EQ(b.Save(InDir(saved[i]).c_str()), ERR_NONE) << saved[i];
    }
    zyltest::WriteFile(InDir("sprite.bmp"), Bmp8(96, 80, 3));

    ZYLMESSAGEBOXFUNC oldBox = ZylSetMessageBoxFunc(AnswerContinue);
    ZYLTICKSOURCE oldTicks = CxTimer::GetTickSource();
    CxTimer::SetTickSource(Clock);
    CxAppDescription d = {"Zyl Purge Test", "gamepurge.ini", 0, 0, 640, 480, 8, ZYL_APP_FRAMED, nullptr, 0, 0};
    PurgeGame* game = new PurgeGame(d);
    ASSERT_EQ(game->PreInit(), ERR_NONE);
    game->Initialize();
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    zyltest::ClearErrors();
    game->PushActivity(0);
    SceneActivity* scene = static_cast<SceneActivity*>(game->GetActivity(0));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->loaded.size(), 4u);
    for (CxSprite* s : scene->loaded)
        ASSERT_EQ(s->GetImage() ? s->GetImage()->GetErrorCode() : ERR_UNKNOWN, ERR_NONE);
    ASSERT_NE(scene->fromBuffer->GetImage(), nullptr);
    EXPECT_TRUE(zyltest::Errors().empty()) << zyltest::Errors().front().text;

    // Frames until everything is drawn and nothing is left to draw.
    auto frames = [&] {
        for (int i = 0; i < 200 && (i < 3 || CxDisplayObject::GetDirtyList().GetCount() != 0); ++i)
            game->ProcessMessages(1);
    };
    frames();
    POINT origin = {0, 0};
    ClientToScreen(game->GetHWnd(), &origin);
    const std::vector<unsigned long> before = ScreenColours(game);
    ASSERT_EQ(before.size(), 640u * 480u);
    auto wrongOnXScreen = [&] {
        return xscreen::WrongPixels(
            [&](const xscreen::Picture& shot) {
                long wrong = 0;
                for (long y = 0; y < 480; ++y)
                    for (long x = 0; x < 640; ++x)
                        wrong += shot.At(origin.x + x, origin.y + y) != before[(size_t)y * 640 + x];
                return wrong;
            },
            [&] { game->ProcessMessages(1); });
    };
    ASSERT_EQ(wrongOnXScreen(), 0) << "the first frame on the X screen";

    // The refused allocation: a picture too large for the memory left.
    {
        testalloc::Shortage shortage(4000000);
        CxDrawSurface large(2000, 2000, 8);
        EXPECT_EQ(large.GetErrorCode(), ERR_MEMORY);
        EXPECT_EQ(shortage.Refused(), 2) << "one refusal, one retry after the purge";
        ASSERT_EQ(zyltest::Errors().size(), 1u);
        EXPECT_EQ(zyltest::Errors()[0].code, ERR_MEMORY);
        zyltest::ClearErrors();
        CxError::ClearErrorCount();
    }
    // The pictures read from their files were freed (they are read again when drawn), the
    // others kept.
    EXPECT_FALSE(scene->GetImage()->IsCached()) << "the background";
    for (CxSprite* s : scene->loaded)
        EXPECT_FALSE(s->GetImage()->IsCached()) << (const char*)static_cast<CxBitmap*>(s->GetImage())->GetFileName();
    EXPECT_TRUE(scene->fromBuffer->GetImage()->IsCached());
    EXPECT_TRUE(scene->drawn->GetImage()->IsCached());
    EXPECT_TRUE(CxDisplayObject::GetScreenSurface()->IsCached());

    // Everything drawn again: the same picture, in the screen and on the X screen.
    CxRect whole(0, 0, 639, 479);
    CxDisplayObject::Invalidate(&whole);
    frames();
    const std::vector<unsigned long> after = ScreenColours(game);
    long changed = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        changed += before[i] != after[i];
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(changed, 0) << "pixels of the screen changed by the purge";
    EXPECT_EQ(wrongOnXScreen(), 0) << "pixels the X screen shows changed by the purge";
    EXPECT_TRUE(zyltest::Errors().empty()) << zyltest::Errors().front().text;
    for (CxSprite* s : scene->loaded)
        EXPECT_TRUE(s->GetImage()->IsCached());

    game->ShutDown();
    game->PostShutDown();
    delete game;
    CxTimer::SetTickSource(oldTicks);
    ZylSetMessageBoxFunc(oldBox);
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    zyltest::ClearErrors();
    CxError::ClearErrorCount();
    CxDisplayObject::ClearDirtyList();
    zyltest::RemoveFile(WindowsDir() + "\\gamepurge.ini");
}
