// Printing through the real spooler to a PDF printer of a private CUPS scheduler (started by
// the test's fixture), the printed page turned into a picture by pdftoppm; the print dialog
// driven with real X keys; font strips rendered from a face that Wine provides.
#include "winapp_fixture.h"
#include "zylprint.h"

#include "cxbitmap.h"
#include "cxfont.h"
#include "cxstring.h"
#include "failalloc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace winapptest;

namespace {

// Starts a program of the host system (Wine starts Unix programs too, but gives no handle to
// wait on: callers wait for what the program makes).
void RunHost(const std::string& commandLine)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << commandLine;
    // Wine hands back no usable handles for a host program: none is closed.
}

std::string HostToWindows(const std::string& unixPath)
{
    std::string out = "Z:" + unixPath;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

// Where cups-pdf puts what the printing user prints.
std::string PdfDir()
{
    const char* home = getenv("HOME");
    return std::string(home ? home : "/root") + "/PDF";
}

// The whole "Printout" PDFs written after `since`, the newest first.
std::vector<std::string> Printouts(const FILETIME& since)
{
    const std::string dir = HostToWindows(PdfDir());
    std::vector<std::pair<FILETIME, std::string>> found;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\Printout*.pdf").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (CompareFileTime(&fd.ftLastWriteTime, &since) < 0 || fd.nFileSizeLow == 0)
                continue;
            // The backend writes the file in steps: it is whole once it ends its last section.
            const std::string path = dir + "\\" + fd.cFileName;
            const std::string bytes = zyltest::ReadFile(path);
            if (bytes.size() > 16 && bytes.find("%%EOF", bytes.size() - 16) != std::string::npos)
                found.emplace_back(fd.ftLastWriteTime, path);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return CompareFileTime(&a.first, &b.first) > 0;
    });
    std::vector<std::string> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

// The newest "Printout" PDF written after `since`, waited for up to 60 s; "" when none came.
std::string WaitForPrintout(const FILETIME& since, int seconds = 60)
{
    for (int i = 0; i < seconds * 10; ++i) {
        const std::vector<std::string> pages = Printouts(since);
        if (!pages.empty())
            return pages[0];
        Sleep(100);
    }
    return "";
}

// The "Printout" PDFs written after `since`.
int CountPrintouts(const FILETIME& since)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((HostToWindows(PdfDir()) + "\\Printout*.pdf").c_str(), &fd);
    int n = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (CompareFileTime(&fd.ftLastWriteTime, &since) >= 0)
                ++n;
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    return n;
}

FILETIME Now()
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    // File times on the host are whole seconds: allow for the rounding.
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime;
    v.HighPart = t.dwHighDateTime;
    v.QuadPart -= 20000000ULL;
    t.dwLowDateTime = v.LowPart;
    t.dwHighDateTime = v.HighPart;
    return t;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    unsigned long At(int x, int y) const
    {
        const unsigned char* p = &rgb[((size_t)y * width + x) * 3];
        return ((unsigned long)p[0] << 16) | (p[1] << 8) | p[2];
    }
};

// The first page of a PDF at the given resolution, through pdftoppm.
Picture Render(const std::string& pdf, int dpi)
{
    Picture pic;
    char unixPdf[MAX_PATH];
    std::string host = pdf.substr(2);
    for (char& c : host)
        if (c == '\\')
            c = '/';
    snprintf(unixPdf, sizeof(unixPdf), "%s", host.c_str());
    const std::string out = zyltest::TempDir("print_render");
    char outUnix[MAX_PATH];
    std::string prefix = out + "\\page";
    // The temporary directory as the host sees it (wine_get_unix_file_name is Wine's own).
    typedef char* (*UnixName)(const wchar_t*);
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    UnixName toUnix = k32 ? (UnixName)(void*)GetProcAddress(k32, "wine_get_unix_file_name") : nullptr;
    if (!toUnix)
        return pic;
    std::wstring wide(prefix.begin(), prefix.end());
    char* unixPrefix = toUnix(wide.c_str());
    if (!unixPrefix)
        return pic;
    snprintf(outUnix, sizeof(outUnix), "%s", unixPrefix);
    HeapFree(GetProcessHeap(), 0, unixPrefix);
    RunHost("/usr/bin/pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile \"" + unixPdf +
            "\" \"" + outUnix + "\"");
    // P6 <w> <h> <max>\n<pixels>, complete once the file holds every pixel.
    for (int i = 0; i < 300; ++i) {
        const std::string ppm = zyltest::FileExists(prefix + ".ppm") ? zyltest::ReadFile(prefix + ".ppm") : "";
        int w = 0, h = 0, max = 0, used = 0;
        if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) == 3 && max == 255 && w > 0 &&
            h > 0 && (size_t)used + 1 + (size_t)w * h * 3 <= ppm.size()) {
            ++used;  // the one white-space byte after the header
            pic.width = w;
            pic.height = h;
            pic.rgb.assign(ppm.begin() + used, ppm.begin() + used + (size_t)w * h * 3);
            return pic;
        }
        Sleep(100);
    }
    return pic;
}

// The smallest rectangle holding every pixel that is plainly not paper white (inclusive
// corners); left > right when there is none.
struct Box {
    int left, top, right, bottom;
};
Box Inked(const Picture& pic)
{
    Box b = {pic.width, pic.height, -1, -1};
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const unsigned long c = pic.At(x, y);
            if (((c >> 16) & 0xFF) < 200 || ((c >> 8) & 0xFF) < 200 || (c & 0xFF) < 200) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

bool Near(unsigned long a, unsigned long b, int tolerance = 40)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if (d < -tolerance || d > tolerance)
            return false;
    }
    return true;
}

// An image with three regions: a red top band, a green left and a blue right half below it.
CxDrawSurface* MakeImage(long width, long height)
{
    CxDrawSurface* s = ZYL_NEW CxDrawSurface(width, height, 8);
    BYTE pal[768];
    ZylDefaultPalette(pal);
    s->SetPalette(pal);
    const CxRect top(0, 0, width - 1, height / 4 - 1);
    const CxRect left(0, height / 4, width / 2 - 1, height - 1);
    const CxRect right(width / 2, height / 4, width - 1, height - 1);
    s->FillRect(&top, 249);    // red among the static colours
    s->FillRect(&left, 250);   // green
    s->FillRect(&right, 252);  // blue
    return s;
}

std::string Pixels(CxDrawSurface* s)
{
    s->Lock();
    std::string bytes(static_cast<const char*>(s->GetBits()), (size_t)s->GetPitch() * s->GetHeight());
    s->UnLock();
    return bytes;
}

// Presses keys on the X display once the dialog with the given title shows; true when it
// went away after them. A dialog still up after that is closed so the run goes on (the test
// then fails). Nothing waits a fixed time: the keys go once the X server shows the dialog
// (xdotool waits for that, for a minute at most), and the dialog has a minute to go.
bool PressWhenShown(const char* title, const std::string& keys)
{
    HWND w = nullptr;
    for (int i = 0; i < 1200 && !w; ++i) {
        HWND found = FindWindowA(nullptr, title);
        if (found && IsWindowVisible(found))
            w = found;
        else
            Sleep(50);
    }
    if (!w)
        return false;
    // Without a window manager the keyboard follows the pointer: put it over the dialog.
    RECT r;
    GetWindowRect(w, &r);
    RunHost("/usr/bin/timeout 60 /usr/bin/xdotool search --sync --onlyvisible --name \"^" + std::string(title) +
            "$\" mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string(r.top + 10) + " key " + keys);
    // A busy machine delivers the keys late: up to a minute for the dialog to go.
    for (int i = 0; i < 1200; ++i) {
        if (!IsWindow(w))
            return true;
        Sleep(50);
    }
    PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    return false;
}

} // namespace

// Before any application exists.
TEST(PrintWithoutApplication, IsAnErrorNeverSuccess)
{
    ASSERT_EQ(CxApp::GetApp(), nullptr);
    EXPECT_EQ(ZylPrintAppImage(FALSE, FALSE), ERR_UNKNOWN);
    CxDrawSurface* image = MakeImage(20, 40);
    EXPECT_EQ(ZylPrintImage(image, FALSE, FALSE), ERR_UNKNOWN);
    delete image;
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = new RecorderApp(Description(0, 0, 320, 240, ZYL_APP_FRAMED, "printtest.ini"));
        app->QueryDisplayCaps();
        CxRect r(0, 0, 319, 239);
        ASSERT_EQ(app->CreateAppWindow(r), ERR_NONE);
        ShowWindow(app->GetHWnd(), SW_SHOWNORMAL);
        Drain();
    }
    void TearDown() override
    {
        app->Release();
        delete app;
        Drain();
        zyltest::ClearErrors();
    }
    RecorderApp* app = nullptr;
};

TEST_F(PrintTest, DefaultPrinterPlacesTheImageAndLeavesTheSurfaceUnchanged)
{
    // A tall image: 300 dpi A4 is 3508 pixels high, so it is printed 3208 high and 1604 wide
    // at (150, 150).
    CxDrawSurface* image = MakeImage(100, 200);
    const std::string before = Pixels(image);
    const FILETIME start = Now();
    ASSERT_EQ(ZylPrintImage(image, FALSE, FALSE), ERR_NONE);
    EXPECT_EQ(Pixels(image), before);
    delete image;

    const std::string pdf = WaitForPrintout(start);
    ASSERT_FALSE(pdf.empty()) << "no PDF in " << PdfDir();
    const Picture page = Render(pdf, 30);  // 1 printed inch = 30 picture pixels
    DeleteFileA(pdf.c_str());
    ASSERT_GT(page.width, 200);
    ASSERT_GT(page.height, 330);
    // At 30 dpi: origin (15, 15), 160 wide, 321 high; the top band is 80 high.
    const unsigned long white = 0xFFFFFF, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    struct Probe { int x, y; unsigned long colour; const char* what; } probes[] = {
        {8, 8, white, "margin above and left"},
        {20, 20, red, "top band, near the origin"},
        {170, 90, red, "top band, near its right end"},
        {25, 200, green, "left half"},
        {150, 320, blue, "right half, near the bottom"},
        {185, 200, white, "right of the image"},
        {60, 342, white, "below the image"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(page.At(p.x, p.y), p.colour))
            << p.what << ": 0x" << std::hex << page.At(p.x, p.y);
}

TEST_F(PrintTest, ImageFileIsLoadedAndPrinted)
{
    EXPECT_EQ(ZylPrintImageFile("Z:\\nonexistent\\none.pcx", FALSE, FALSE), ERR_FOPEN);

    CxDrawSurface* image = MakeImage(61, 122);  // rows not padded to 4 bytes: copied
    CxBitmap bitmap;
    bitmap.CopyFrom(*image);
    delete image;
    const std::string file = zyltest::TempDir("print_file") + "\\image.pcx";
    ASSERT_EQ(bitmap.SavePCX(CxString(file.c_str())), ERR_NONE);
    const FILETIME start = Now();
    ASSERT_EQ(ZylPrintImageFile(file.c_str(), TRUE, FALSE), ERR_NONE);
    const std::string pdf = WaitForPrintout(start);
    ASSERT_FALSE(pdf.empty());
    const Picture page = Render(pdf, 30);
    DeleteFileA(pdf.c_str());
    ASSERT_GT(page.width, 0);
    // Landscape: the page is wider than high.
    EXPECT_GT(page.width, page.height);
    EXPECT_TRUE(Near(page.At(20, 20), 0xFF0000)) << std::hex << page.At(20, 20);
}

TEST_F(PrintTest, PictureLiesWholeOnThePageInBothOrientations)
{
    // Printed at 30 dpi, one inch is 30 picture pixels: half an inch of margin is 15. An A4
    // page is 248 by 351 (portrait). The page height less an inch gives 640 x 480 on a
    // portrait page a width of 4277 of its 2479 pixels: it is fitted to the page width less
    // an inch instead. On a landscape page it keeps the height rule; a picture four times
    // as wide as high is fitted to the width there too.
    struct Case {
        long width, height;
        BOOL landscape;
        bool heightRule;  // the page height less one inch high, else the width less one inch
        const char* what;
    } cases[] = {
        {640, 480, FALSE, false, "640 x 480 on a portrait page"},
        {640, 480, TRUE, true, "640 x 480 on a landscape page"},
        {400, 100, TRUE, false, "400 x 100 on a landscape page"},
    };
    for (const Case& c : cases) {
        CxDrawSurface* image = MakeImage(c.width, c.height);
        const FILETIME start = Now();
        ASSERT_EQ(ZylPrintImage(image, c.landscape, FALSE), ERR_NONE) << c.what;
        delete image;
        const std::string pdf = WaitForPrintout(start);
        ASSERT_FALSE(pdf.empty()) << c.what;
        const Picture page = Render(pdf, 30);
        DeleteFileA(pdf.c_str());
        ASSERT_GT(page.width, 0) << c.what;
        EXPECT_EQ(page.width > page.height, c.landscape != FALSE) << c.what;

        const Box b = Inked(page);
        ASSERT_LE(b.left, b.right) << c.what << ": nothing printed";
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        // Whole on the page, inside the half-inch margins all round.
        EXPECT_NEAR(b.left, 15, 1) << c.what;
        EXPECT_NEAR(b.top, 15, 1) << c.what;
        EXPECT_LE(b.right, page.width - 15) << c.what;
        EXPECT_LE(b.bottom, page.height - 15) << c.what;
        if (c.heightRule)
            EXPECT_NEAR(h, page.height - 30, 2) << c.what;
        else
            EXPECT_NEAR(w, page.width - 30, 2) << c.what;
        EXPECT_NEAR((double)w / h, (double)c.width / c.height, 0.03 * c.width / c.height) << c.what;
        // The picture's own corners: the red band on top, green bottom left, blue bottom right.
        EXPECT_TRUE(Near(page.At(b.left + 3, b.top + 3), 0xFF0000)) << c.what;
        EXPECT_TRUE(Near(page.At(b.right - 3, b.top + 3), 0xFF0000)) << c.what;
        EXPECT_TRUE(Near(page.At(b.left + 3, b.bottom - 3), 0x00FF00)) << c.what;
        EXPECT_TRUE(Near(page.At(b.right - 3, b.bottom - 3), 0x0000FF)) << c.what;
    }
}

TEST_F(PrintTest, FailedAllocationAbortsTheDocument)
{
    // Every allocation of a print made to fail in turn: the print either says it succeeded
    // and gave a page with the picture on it, or fails (a memory error, or no printer
    // device context) and gives no page. Rows of 61 (or the PCX file's 62) bytes are not
    // padded as a DIB's and are copied for the printer. The image file is loaded by its
    // name first; the surface has its pixels purged before each print, so that the lock must
    // make them again (new pixel memory reads 0xCC, a grey).
    CxDrawSurface* image = MakeImage(61, 122);
    CxBitmap saved;
    saved.CopyFrom(*image);
    const std::string file = zyltest::TempDir("print_failing") + "\\image.pcx";
    ASSERT_EQ(saved.SavePCX(CxString(file.c_str())), ERR_NONE);
    const char* path = file.c_str();
    struct Case {
        bool fromFile;
        unsigned long colour;  // at the picture's top left corner
        long memoryErrors;     // at least: one for each allocation named below
        const char* what;
    } cases[] = {
        // The copy of the name, the file's bytes, the pixels, the row copy.
        {true, 0xFF0000, 4, "an image file"},
        // The pixels, the row copy.
        {false, 0xCCCCCC, 2, "a surface whose pixels were purged"},
    };
    zyltest::Errors().reserve(16);
    for (const Case& c : cases) {
        const FILETIME start = Now();
        FILETIME runStart = start;
        long memoryErrors = 0;
        ERROR_CODE rc = ERR_NONE;
        image->Release();
        const long runs = testalloc::EachAllocationFails(
            [&] { rc = c.fromFile ? ZylPrintImageFile(path, FALSE, FALSE) : ZylPrintImage(image, FALSE, FALSE); },
            [&](bool failed, long k) {
                zyltest::ClearErrors();
                image->ClearError();  // a surface that could not make its pixels says so
                image->Release();
                const std::string run = std::string(c.what) + ", allocation " + std::to_string(k) +
                                        (failed ? " failed" : " not reached");
                EXPECT_TRUE(rc == ERR_NONE || rc == ERR_MEMORY || rc == ERR_UNKNOWN) << run << ": " << rc;
                memoryErrors += rc == ERR_MEMORY;
                if (rc != ERR_NONE)
                    return;
                const std::string pdf = WaitForPrintout(runStart);
                ASSERT_FALSE(pdf.empty()) << run;
                const Picture page = Render(pdf, 30);
                DeleteFileA(pdf.c_str());
                runStart = Now();
                ASSERT_GT(page.width, 20) << run;
                EXPECT_TRUE(Near(page.At(20, 20), c.colour))
                    << run << ": a page without its picture, 0x" << std::hex << page.At(20, 20);
            });
        EXPECT_GT(runs, 1) << c.what;
        EXPECT_GE(memoryErrors, c.memoryErrors) << c.what;
        // The pages of the successful prints were taken away: a failed print left none, also
        // none that a busy spooler made late. The printer takes its jobs in turn, so once the
        // page of a print made now has come, every job before it has been through: a
        // landscape page, which no print of this test makes.
        CxDrawSurface* marker = MakeImage(20, 40);
        const FILETIME markerStart = Now();
        ASSERT_EQ(ZylPrintImage(marker, TRUE, FALSE), ERR_NONE) << c.what << ": the last print";
        delete marker;
        std::string last;
        std::set<std::string> looked;   // whole pages that are not the last print's
        for (int i = 0; i < 600 && last.empty(); ++i) {
            for (const std::string& pdf : Printouts(markerStart)) {
                if (!looked.insert(pdf).second)
                    continue;
                const Picture page = Render(pdf, 30);
                if (page.width > page.height) {
                    last = pdf;
                    break;
                }
            }
            if (last.empty())
                Sleep(100);
        }
        ASSERT_FALSE(last.empty()) << c.what << ": the page of the last print";
        DeleteFileA(last.c_str());
        EXPECT_EQ(CountPrintouts(start), 0) << c.what << ": a failed print made a page";
    }
    delete image;
}

TEST_F(PrintTest, DialogCancelledPrintsNothing)
{
    CxDrawSurface* image = MakeImage(20, 40);
    bool answered = false;
    std::thread keys([&] { answered = PressWhenShown("Print Setup", "Escape"); });
    EXPECT_EQ(ZylPrintImage(image, FALSE, TRUE), ERR_UNKNOWN);
    keys.join();
    EXPECT_TRUE(answered);
    delete image;
}

TEST_F(PrintTest, DialogAcceptedPrintsOnTheChosenPrinter)
{
    CxDrawSurface* image = MakeImage(20, 40);
    const FILETIME start = Now();
    bool answered = false;
    std::thread keys([&] { answered = PressWhenShown("Print Setup", "Return"); });
    EXPECT_EQ(ZylPrintImage(image, FALSE, TRUE), ERR_NONE);
    keys.join();
    EXPECT_TRUE(answered);
    delete image;
    const std::string pdf = WaitForPrintout(start);
    ASSERT_FALSE(pdf.empty());
    DeleteFileA(pdf.c_str());
}

TEST(FontStrip, GdiFaceRenderedIntoCells)
{
    CxBitmap* strip = ZylCreateFontBitmap(CxString("Tahoma"), 16);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetBpp(), 8);
    EXPECT_EQ(strip->GetColorKey(), 9);
    const long w = strip->GetWidth(), h = strip->GetHeight();
    ASSERT_GT(h, 10);

    // Only the three values, and 129 separator columns of full height.
    strip->Lock();
    const BYTE* bits = static_cast<const BYTE*>(strip->GetBits());
    const long pitch = strip->GetPitch();
    long separators = 0, ink = 0, others = 0;
    for (long x = 0; x < w; ++x) {
        bool full = true;
        for (long y = 0; y < h; ++y) {
            const BYTE v = bits[y * pitch + x];
            if (v != 255)
                full = false;
            if (v == 0)
                ++ink;
            else if (v != 9 && v != 255)
                ++others;
        }
        if (full)
            ++separators;
    }
    strip->UnLock();
    EXPECT_EQ(separators, 129);
    EXPECT_EQ(others, 0);
    EXPECT_GT(ink, 200);
    // The first and last columns are separators.
    EXPECT_EQ(strip->GetPixel(0, 0), 255);
    EXPECT_EQ(strip->GetPixel(w - 1, h - 1), 255);

    // The font builder cuts it into 128 glyphs.
    CxFont::InitFonts();
    long id = -1;
    ASSERT_EQ(CxFont::CreateFont(strip, &id), ERR_NONE);
    CxFont* font = CxFont::FindFont(id);
    ASSERT_NE(font, nullptr);
    // 128 glyph cells, and the empty entry after the closing separator.
    EXPECT_EQ(font->GetNumChars(), 129);
    CxFont::DeleteFont(id);
    CxFont::ShutDownFonts();
}

TEST(FontStrip, UnknownFaceStillGivesAStripOfTheSubstitute)
{
    // GDI substitutes a face it does not have; the strip is still well formed.
    CxBitmap* strip = ZylCreateFontBitmap(CxString("No Such Face At All"), 12);
    ASSERT_NE(strip, nullptr);
    EXPECT_GT(strip->GetWidth(), 129);
    delete strip;
}
