// The font dialog under Xvfb: the faces GDI lists, sizes stepped with real clicks and kept
// within 6 to 30 whatever is typed, a face chosen from the list with the sample shown in it
// on the screen, the keys and buttons that end it, a face that cannot be rendered, and the
// export of a strip as a PCX file that loads back as a font.
#include "dialog_fixture.h"
#include "cxbitmap.h"
#include "cxfildlg.h"
#include "cxfontdlg.h"
#include "zylprint.h"

#include <algorithm>
#include <set>

using namespace modaltest;

namespace {

const char* const SAMPLE = "AaBbCcDdEeFfGgHhIiJjKk";

// A dialog whose strips can be made to fail.
class TestFontDialog : public CxFontDialog {
public:
    bool failRender = false;

protected:
    CxBitmap* RenderStrip(const CxString& face, long size) override
    {
        return failRender ? nullptr : CxFontDialog::RenderStrip(face, size);
    }
};

class FontDialogTest : public dialogtest::DialogAppTest {
protected:
    // Set up as ZylFontDialog sets it up: 400 by 300, centred on the screen.
    template <class D = CxFontDialog>
    D* Open()
    {
        D* d = ZYL_NEW D;
        d->Create(CxRect(0, 0, 399, 299), nullptr, 0);
        d->SetPriority(0);
        d->CenterOnParent();
        d->ShowWindow();
        Pump();
        app->Update(0);
        return d;
    }
    // A point of the dialog as an X screen point.
    std::string In(CxFontDialog* d, long x, long y) { return At(d->GetPos().x + x, d->GetPos().y + y); }
    std::string Row(CxFontDialog* d, long row) { return In(d, 60, 60 + 2 + row * 14 + 7); }
    std::string Up(CxFontDialog* d) { return In(d, 345 + 15, 235 + 10); }
    std::string Down(CxFontDialog* d) { return In(d, 345 + 15, 260 + 10); }
    std::string SizeField(CxFontDialog* d) { return In(d, 325, 255); }
    std::string Button(CxFontDialog* d, long y) { return In(d, 310 + 37, y + 12); }

    // One xdotool command line of a run: played once the line before it has been played
    // and `ready` (when given) holds, the effect of the input before it that it needs (a
    // dialog that flushes the input queued before it must be up before it is typed into).
    struct Input {
        Input(const std::string& x, std::function<bool()> r = nullptr) : line(x), ready(std::move(r)) {}
        Input(const char* x) : line(x) {}
        std::string line;
        std::function<bool()> ready;
    };
    // Runs the dialog modally while xdotool plays the lines from inside its loop (the first
    // one puts the keyboard on the window first); each runs in every frame. Returns whether
    // the input ended it.
    bool Drive(CxDialog* d, const std::vector<Input>& inputs, std::function<void()> each = nullptr)
    {
        std::vector<dialogtest::Step> steps;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string line = i == 0 ? FocusThen("sleep 0.3 " + inputs[i].line) : inputs[i].line;
            steps.push_back({0, [this, line]() { X(line); }, inputs[i].ready});
        }
        Script(steps);
        // A run that stalls is ended by the quit message, which ends only the innermost loop:
        // the dialog's own ends too.
        std::function<void()> script = app->onFrame;
        app->onFrame = [this, d, script, each]() {
            if (each)
                each();
            script();
            if (TimedOut())
                d->EndModal();
        };
        d->DoModal();
        app->onFrame = nullptr;
        WaitX();
        return !TimedOut();
    }
    // The file dialog running inside the font dialog's loop: the parent of the focus window.
    static CxFileDialog* FileDialog()
    {
        CxWindow* focus = CxWindow::GetFocusWindow();
        return focus ? dynamic_cast<CxFileDialog*>(focus->GetParent()) : nullptr;
    }
    // The sample area as the screen shows it must be the sample text in font at size,
    // drawn over the dialog's face as the text object draws it.
    void ExpectSample(CxFontDialog* d, CxFont* font, long size)
    {
        ASSERT_NE(font, nullptr);
        for (int i = 0; i < 3; ++i)
            app->Update(0);
        const long w = 295, h = 76;
        CxDrawSurface expected(w, h, 8);
        expected.FillRect(nullptr, 7);
        CxRect area(4, 0, w - 5, h - 1);
        CxFont::DrawText(&expected, &area, 11, CxString(SAMPLE), 0x21, size, font, font->GetTransparentColor(), 0);
        const long ox = d->GetPos().x + 10, oy = d->GetPos().y + 220;
        long wrong = 0, ink = 0;
        std::string first;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                const long want = expected.GetPixel(x, y), got = Surface()->GetPixel(ox + x, oy + y);
                ink += want == 11;
                if (want != got && ++wrong == 1)
                    first = std::to_string(x) + ", " + std::to_string(y);
            }
        EXPECT_EQ(wrong, 0) << "first difference at " << first;
        EXPECT_GT(ink, 100);
        // The window shows it too: the first ink pixel of the middle row of ink.
        HWND win = app->GetHWnd();
        for (long x = 0; x < w; ++x) {
            const long y = h / 2;
            if (expected.GetPixel(x, y) == 11) {
                EXPECT_EQ(WindowPixel(win, ox + x, oy + y), PaletteRGB(Surface(), 11));
                break;
            }
        }
    }
    std::string ListString(CxFontDialog* d, long row)
    {
        CxString s;
        d->GetFaceList().GetString(row, s);
        return (const char*)s;
    }
    static std::string Str(CxString& s) { return s.GetBuffer() ? (const char*)s : ""; }
    static std::string FaceOf(CxFontDialog* d)
    {
        CxString s;
        d->GetFaceName(s);
        return Str(s);
    }
};

} // namespace

TEST_F(FontDialogTest, ANewDialogListsEachFaceOnceAndShowsTheBuiltInSample)
{
    CxFontDialog* d = Open();
    EXPECT_EQ(d->GetPos(), CxPoint(120, 90));
    EXPECT_EQ(Str(d->GetSizeField().GetText()), "16");
    EXPECT_EQ(d->GetSize(), 16);
    EXPECT_EQ(FaceOf(d), "");
    EXPECT_EQ(d->GetSampleFontId(), -1);
    EXPECT_EQ(d->GetSample().GetFontPtr(), CxFont::FindFont(-1));
    EXPECT_EQ(Str(d->GetSample().GetText()), SAMPLE);
    EXPECT_EQ(d->GetSample().GetLineHeight(), 16);
    EXPECT_EQ(d->GetSizeField().GetMaxLength(), 2);

    // Wine's faces, each once (GDI enumerates a face once per character set).
    CxCommonTextListBox& list = d->GetFaceList();
    const long n = list.GetCount();
    EXPECT_GT(n, 10);
    std::set<std::string> names;
    for (long i = 0; i < n; ++i)
        names.insert(ListString(d, i));
    EXPECT_EQ((long)names.size(), n);
    EXPECT_EQ(names.count("DejaVu Sans"), 1u);
    EXPECT_EQ(names.count(""), 0u);

    long lo = -1, hi = -1;
    d->GetScrollBar().GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, n - 1);
    EXPECT_EQ(d->GetScrollBar().GetPageStep(), (160 - 4) / 14);
    EXPECT_EQ(list.GetPageSize(), 11);

    ExpectSample(d, CxFont::FindFont(-1), 16);

    // Every control in its place; the push buttons show their normal image there.
    struct {
        CxSprite* control;
        CxRect rect;
        const char* label;
    } places[] = {
        {&d->GetSelectButton(), CxRect(310, 33, 384, 57), "Select"},
        {&d->GetCancelButton(), CxRect(310, 70, 384, 94), "Cancel"},
        {&d->GetExportButton(), CxRect(310, 170, 384, 194), "Export"},
        {&d->GetSizeUpButton(), CxRect(345, 235, 374, 254), "/\\"},
        {&d->GetSizeDownButton(), CxRect(345, 260, 374, 279), "\\/"},
        {&d->GetFaceField(), CxRect(10, 37, 304, 54), nullptr},
        {&d->GetSample(), CxRect(10, 220, 304, 295), nullptr},
        {&d->GetFaceList(), CxRect(10, 60, 304, 219), nullptr},
        {&d->GetScrollBar(), CxRect(288, 62, 302, 218), nullptr},
        {&d->GetSizeField(), CxRect(310, 245, 340, 265), nullptr},
    };
    for (const auto& p : places) {
        CxRect r;
        p.control->GetRect(r);
        EXPECT_TRUE(r == p.rect) << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom;
        EXPECT_TRUE(p.control->IsVisible());
        EXPECT_EQ(p.control->GetParent(), d);
        if (!p.label)
            continue;
        CxCommonButton* b = static_cast<CxCommonButton*>(p.control);
        EXPECT_EQ(Str(const_cast<CxString&>(b->GetLabel())), p.label);
        CxDrawSurface* strip = b->GetImage();
        ASSERT_NE(strip, nullptr);
        long wrong = 0;
        for (long y = 0; y < p.rect.Height(); ++y)
            for (long x = 0; x < p.rect.Width(); ++x)
                wrong += Surface()->GetPixel(120 + p.rect.left + x, 90 + p.rect.top + y) != strip->GetPixel(x, y);
        EXPECT_EQ(wrong, 0) << p.label;
    }
    EXPECT_TRUE(zyltest::Errors().empty());
    delete d;
}

TEST_F(FontDialogTest, SizesStepWithRealClicksAndStayWithinSixToThirty)
{
    CxFontDialog* d = Open();
    // 14 clicks reach 30; the 15th changes nothing.
    ASSERT_TRUE(Drive(d, {"mousemove " + Up(d) + " sleep 0.2 click --repeat 15 --delay 150 1 sleep 0.3",
                          "mousemove " + Button(d, 70) + " sleep 0.2 click 1"}));
    EXPECT_EQ(d->GetSize(), 30);
    EXPECT_EQ(Str(d->GetSizeField().GetText()), "30");
    EXPECT_EQ(d->GetSample().GetLineHeight(), 30);
    EXPECT_EQ(d->GetSampleFontId(), -1);   // no face: the built-in font at the new height
    ExpectSample(d, CxFont::FindFont(-1), 30);

    // A number typed outside the range is brought into it by the next step, then stepped
    // where the range allows; what is no number counts as 0.
    struct {
        const char* typed;
        bool up;
        long size;
    } cases[] = {{"50", true, 30}, {"50", false, 29}, {"3", false, 6}, {"3", true, 7}, {"ab", true, 7},
                 {"x9", false, 6}, {"12", true, 13}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Drive(d, {"mousemove " + SizeField(d) + " sleep 0.2 click 1 sleep 0.2 key End BackSpace BackSpace "
                              "sleep 0.2 type --delay 80 " + std::string(c.typed),
                              "sleep 0.2 mousemove " + (c.up ? Up(d) : Down(d)) + " sleep 0.2 click 1 sleep 0.3",
                              "mousemove " + Button(d, 70) + " sleep 0.2 click 1"}))
            << c.typed;
        EXPECT_EQ(d->GetSize(), c.size) << c.typed << (c.up ? " up" : " down");
        EXPECT_EQ(Str(d->GetSizeField().GetText()), std::to_string(c.size)) << c.typed;
        EXPECT_EQ(d->GetSample().GetLineHeight(), c.size) << c.typed;
    }
    EXPECT_TRUE(zyltest::Errors().empty());
    delete d;
}

TEST_F(FontDialogTest, AFaceChosenInTheListShowsTheSampleInItAndEnterReturnsIt)
{
    CxFontDialog* d = Open();
    const std::string face = ListString(d, 1);
    ASSERT_FALSE(face.empty());
    ASSERT_TRUE(Drive(d, {"mousemove " + Row(d, 1) + " sleep 0.2 click 1 sleep 0.3 mousemove " + Up(d) +
                              " sleep 0.2 click 1 sleep 0.3 key Return"}));
    EXPECT_EQ(FaceOf(d), face);
    EXPECT_EQ(Str(d->GetFaceField().GetText()), face);
    EXPECT_EQ(d->GetFaceList().GetCurSel(), 1);
    EXPECT_EQ(d->GetSize(), 17);

    // The sample has a font of its own, rendered from the face at the size.
    const long id = d->GetSampleFontId();
    ASSERT_NE(id, -1);
    CxFont* font = CxFont::FindFont(id);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(d->GetSample().GetFontPtr(), font);
    EXPECT_EQ(d->GetSample().GetLineHeight(), 17);
    CxBitmap* strip = ZylCreateFontBitmap(CxString(face.c_str()), 17);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(font->GetHeight(), strip->GetHeight());
    EXPECT_EQ(font->GetBitmap()->GetWidth(), strip->GetWidth());
    delete strip;
    ExpectSample(d, font, 17);

    // Another face replaces the font: the old one is gone, the built-in one stays.
    d->OnNotify(ZYL_NOTIFY_LISTBOX, &d->GetFaceList(), 0, 0);
    EXPECT_NE(d->GetSampleFontId(), -1);
    EXPECT_EQ(CxFont::FindFont(id), nullptr);
    delete d;
    EXPECT_NE(CxFont::FindFont(CxFont::GetDefaultFontId()), nullptr);
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(FontDialogTest, ZylFontDialogReturnsTheSelectedFaceAndSize)
{
    std::string face;
    {
        CxFontDialog* probe = ZYL_NEW CxFontDialog;
        face = ListString(probe, 0);
        delete probe;
    }
    ASSERT_FALSE(face.empty());
    // The dialog stands where ZylFontDialog puts it: centred, at (120, 90).
    auto in = [this](long x, long y) { return At(120 + x, 90 + y); };
    std::vector<std::string> steps = {
        std::string("search --sync --name \"") + TITLE + "\" windowfocus --sync sleep 0.5",
        "mousemove " + in(60, 60 + 2 + 7) + " sleep 0.2 click 1 sleep 0.3 mousemove " + in(360, 270) +
            " sleep 0.2 click 1 sleep 0.2 click 1 sleep 0.3 mousemove " + in(347, 45) + " sleep 0.2 click 1"};
    XScript x;
    bool started = false;
    DWORD start = GetTickCount();
    bool seen = false;
    app->onFrame = [&]() {
        if (!started) {
            started = true;
            EXPECT_TRUE(x.Start(steps));
        }
        // While it runs the dialog is the modal window, in front of everything.
        CxWindow* w = CxWindow::GetFocusWindow();
        if (w && dynamic_cast<CxFontDialog*>(w->GetParent()))
            seen = true;
        if (GetTickCount() - start > 30000)
            PostQuitMessage(0);
    };
    CxString result("unchanged");
    long size = 0;
    EXPECT_EQ(ZylFontDialog(result, &size), ERR_NONE);
    app->onFrame = nullptr;
    x.Wait();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Str(result), face);
    EXPECT_EQ(size, 14);
    // The dialog is gone from the scene.
    for (CxDisplayObject* o = CxDisplayObject::GetRoot()->GetFirstChild(); o; o = o->GetNextSibling())
        EXPECT_EQ(dynamic_cast<CxFontDialog*>(o), nullptr);
}

TEST(FontDialogWithoutApplication, ReportsAnErrorAndNoFace)
{
    CxString face("kept");
    long size = 99;
    EXPECT_EQ(ZylFontDialog(face, &size), ERR_UNKNOWN);
    EXPECT_TRUE(face.IsEmpty());
    EXPECT_EQ(size, 16);
}

TEST_F(FontDialogTest, CancelEscapeAndAltF4KeepTheFaceLastTaken)
{
    CxFontDialog* d = Open();
    // Nothing taken yet: Escape returns no face. Page Down moves the list, the bar follows.
    const long n = d->GetFaceList().GetCount();
    ASSERT_GT(n, 12);
    ASSERT_TRUE(Drive(d, {"key Next sleep 0.3 key Escape"}));
    EXPECT_EQ(FaceOf(d), "");
    const long top = std::min(11L, n - 11);   // a page on, or the last page
    EXPECT_EQ(d->GetFaceList().GetTopIndex(), top);
    EXPECT_EQ(d->GetScrollBar().GetPos(), top);

    // A face taken from the list, then other text typed into the face field: Cancel and
    // Escape keep the face from the list, Enter takes the typed text.
    const std::string face = ListString(d, top + 1);
    ASSERT_TRUE(Drive(d, {"mousemove " + Row(d, 1) + " sleep 0.2 click 1 sleep 0.3 key End sleep 0.1 type --delay 60 Zq",
                          "sleep 0.2 mousemove " + Button(d, 70) + " sleep 0.2 click 1"}));
    EXPECT_EQ(FaceOf(d), face);
    EXPECT_EQ(Str(d->GetFaceField().GetText()), face + "Zq");
    ASSERT_TRUE(Drive(d, {"key Escape"}));
    EXPECT_EQ(FaceOf(d), face);

    // Alt+F4 (the application quits on it, so it is handed to the dialog here).
    long start = app->frames;
    app->onFrame = [this, d, start]() {
        if (app->frames - start == 2)
            d->OnKeyDown(0x10000104, 0);
        if (app->frames - start > 100)
            d->EndModal();
    };
    d->DoModal();
    app->onFrame = nullptr;
    EXPECT_LT(app->frames - start, 10);
    EXPECT_EQ(FaceOf(d), face);

    ASSERT_TRUE(Drive(d, {"key Return"}));
    EXPECT_EQ(FaceOf(d), face + "Zq");
    delete d;
}

TEST_F(FontDialogTest, AFaceThatCannotBeRenderedShowsTheSampleInTheBuiltInFont)
{
    TestFontDialog* d = Open<TestFontDialog>();
    // First a face that renders, then one that does not: the face's font is let go and
    // the sample falls back to the built-in font at the size.
    d->OnNotify(ZYL_NOTIFY_LISTBOX, &d->GetFaceList(), 0, 0);
    const long id = d->GetSampleFontId();
    ASSERT_NE(id, -1);
    d->failRender = true;
    d->OnNotify(ZYL_NOTIFY_LISTBOX, &d->GetFaceList(), 1, 0);
    EXPECT_EQ(FaceOf(d), ListString(d, 1));
    EXPECT_EQ(d->GetSampleFontId(), -1);
    EXPECT_EQ(CxFont::FindFont(id), nullptr);
    EXPECT_EQ(d->GetSample().GetFontPtr(), CxFont::FindFont(-1));
    ExpectSample(d, CxFont::FindFont(-1), 16);

    // A size step with that face keeps the built-in font, which survives every step.
    ASSERT_TRUE(Drive(d, {"mousemove " + Down(d) + " sleep 0.2 click 1 sleep 0.3 key Escape"}));
    EXPECT_EQ(d->GetSize(), 15);
    EXPECT_EQ(d->GetSampleFontId(), -1);
    ASSERT_NE(CxFont::FindFont(CxFont::GetDefaultFontId()), nullptr);
    ExpectSample(d, CxFont::FindFont(-1), 15);
    // Nor is there anything to export.
    EXPECT_EQ(d->ExportStrip(CxString((zyltest::TempDir("fontdlg_fail") + "\\none.pcx").c_str())), ERR_UNKNOWN);
    EXPECT_FALSE(zyltest::FileExists(zyltest::TempDir("fontdlg_fail") + "\\none.pcx"));
    delete d;
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(FontDialogTest, ExportWritesAPcxStripThatLoadsBackAsAFont)
{
    const std::string dir = zyltest::TempDir("fontdlg_export");
    const std::string path = dir + "\\strip.pcx";
    CxFontDialog* d = Open();
    // While a file dialog is up the modal loops nest two deep.
    long deepest = 0;
    auto depth = [&deepest]() { deepest = std::max(deepest, CxWindow::GetModalDepth()); };

    // Without a face the button opens nothing: Escape, once the click has been taken, ends the
    // font dialog itself.
    const long ups = app->lUps;
    ASSERT_TRUE(Drive(d,
                      {"mousemove " + Button(d, 170) + " sleep 0.2 click 1",
                       {"key Escape", [&]() { return app->lUps > ups; }}},
                      depth));
    EXPECT_EQ(deepest, 1);

    // With a face taken from the list and the size stepped to 20: the file dialog asks for
    // the name (it starts at the root of the drive; the folder is typed and entered, then
    // the file name), and the strip is written there.
    const char* const FACE = "DejaVu Sans";
    long index = d->GetFaceList().FindString(CxString(FACE));
    ASSERT_GE(index, 0);
    d->GetFaceList().GotoLine(index);
    d->GetFaceList().DrawItems();
    app->Update(0);
    auto nameIs = [](const std::string& name) {
        CxFileDialog* f = FileDialog();
        return f && Str(f->GetNameField()->GetText()) == name;
    };
    ASSERT_TRUE(Drive(d,
                      {"mousemove " + Row(d, 0) + " sleep 0.2 click 1 sleep 0.3 mousemove " + Up(d) +
                           " sleep 0.2 click --repeat 4 --delay 150 1 sleep 0.3 mousemove " + Button(d, 170) +
                           " sleep 0.2 click 1",
                       // Each once the file dialog shows what the input before it did.
                       {"type --delay 30 '" + dir + "'", [&]() { return FileDialog() != nullptr; }},
                       {"key Return", [&]() { return nameIs(dir); }},
                       {"type --delay 30 strip.pcx",
                        [&]() {
                            CxString folder = FileDialog() ? FileDialog()->GetPath() : CxString();
                            return nameIs("") && Str(folder).find("fontdlg_export") != std::string::npos;
                        }},
                       {"key Return", [&]() { return nameIs("strip.pcx"); }},
                       {"key Escape", [&]() { return !FileDialog() && zyltest::FileExists(path); }}},
                      depth));
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(FaceOf(d), FACE);
    EXPECT_EQ(d->GetSize(), 20);
    ASSERT_TRUE(zyltest::FileExists(path));

    // The file: a strip of the face at 20 with only the three values, background 9, and
    // 129 separator columns.
    CxBitmap* expected = ZylCreateFontBitmap(CxString(FACE), 20);
    ASSERT_NE(expected, nullptr);
    CxBitmap loaded;
    ASSERT_EQ(loaded.Load(CxString(path.c_str())), ERR_NONE);
    ASSERT_EQ(loaded.GetBpp(), 8);
    ASSERT_EQ(loaded.GetWidth(), expected->GetWidth());
    ASSERT_EQ(loaded.GetHeight(), expected->GetHeight());
    long separators = 0, differ = 0, others = 0, background = 0;
    for (long x = 0; x < loaded.GetWidth(); ++x) {
        bool full = true;
        for (long y = 0; y < loaded.GetHeight(); ++y) {
            const long v = loaded.GetPixel(x, y);
            full = full && v == 255;
            differ += v != expected->GetPixel(x, y);
            others += v != 0 && v != 9 && v != 255;
            background += v == 9;
        }
        separators += full;
    }
    EXPECT_EQ(separators, 129);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(others, 0);
    EXPECT_GT(background, loaded.GetWidth() * loaded.GetHeight() / 2);
    delete expected;

    // Loaded as a font: 128 glyph cells (and the empty entry after the last separator), 9
    // transparent; text drawn in it is the text drawn in the face.
    long id = -1;
    ASSERT_EQ(CxFont::LoadFont(path.c_str(), &id), ERR_NONE);
    CxFont* font = CxFont::FindFont(id);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetNumChars(), 129);
    EXPECT_EQ(font->GetTransparentColor(), 9);
    EXPECT_EQ(font->GetHeight(), loaded.GetHeight());
    CxFont* sample = CxFont::FindFont(d->GetSampleFontId());
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(font->GetTextWidth(SAMPLE), sample->GetTextWidth(SAMPLE));
    EXPECT_GT(font->GetTextWidth(SAMPLE), 100);
    CxFont::DeleteFont(id);

    // A name of no image type writes nothing and gives the save's error.
    zyltest::ClearErrors();
    const std::string odd = dir + "\\strip.xyz";
    EXPECT_NE(d->ExportStrip(CxString(odd.c_str())), ERR_NONE);
    EXPECT_FALSE(zyltest::FileExists(odd));
    zyltest::ClearErrors();
    delete d;
    zyltest::RemoveFile(path);
}
