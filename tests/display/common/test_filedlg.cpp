// The file dialog over a temporary folder tree: its controls, the list, the folder moves,
// the Enter rules in load and save mode, long and odd names; then the whole dialog under
// Xvfb, driven with real clicks and keys.
#include "dialog_fixture.h"
#include "scene_fixture.h"
#include "widget_fixture.h"
#include "cxfildlg.h"
#include "cxgroup.h"

#include <string>
#include <vector>

namespace {

// Checks the file dialog in two ways that share one folder tree and the helpers below. The
// FileDialogTest cases run no modal loop: they hand notifications and keys straight to the dialog,
// then read its folder, entries, name field, done flag and chosen name. The FileDialogXTest cases
// queue a script of clicks and keys first and then call ZylFileDialog, whose loop plays the script
// until a step ends the dialog. Folders are compared as whole strings, so each expected folder
// must end in a backslash, as MakeTree returns it.
const std::string kLongName = std::string(180, 'L') + ".txt";

// A tree: DATA with SUB (holding INNER.TXT), the folder "a..b" (holding x.txt), A.TXT,
// B.TXT, "odd name (1).dat" and a file with a 184-character name. Returns DATA with a
// trailing backslash.
std::string MakeTree(const std::string& name)
{
    // DATA comes before everything else, because CreateDirectoryA makes only the last folder of a
    // path and the writes need their folders in place.
    std::string root = zyltest::TempDir(name) + "\\DATA";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "\\SUB").c_str(), nullptr);
    CreateDirectoryA((root + "\\a..b").c_str(), nullptr);
    zyltest::WriteFile(root + "\\SUB\\INNER.TXT", "inner");
    zyltest::WriteFile(root + "\\a..b\\x.txt", "x");
    zyltest::WriteFile(root + "\\A.TXT", "a");
    zyltest::WriteFile(root + "\\B.TXT", "b");
    zyltest::WriteFile(root + "\\odd name (1).dat", "odd");
    zyltest::WriteFile(root + "\\" + kLongName, "long");
    return root + "\\";
}

// A CxString may convert to a null pointer, and a std::string must not be built from one, so null
// becomes the empty string. The tests can then compare with "" whether the text is empty or
// absent.
std::string Str(const CxString& s)
{
    const char* p = s;
    return p ? std::string(p) : std::string();
}

// Reads the list control rather than the disk, so it shows what the dialog last listed. A dialog
// without a list gives an empty vector.
std::vector<std::string> Entries(CxFileDialog& d)
{
    std::vector<std::string> out;
    CxCommonTextListBox* list = d.GetFileList();
    for (long i = 0; list && i < list->GetCount(); ++i) {
        CxString s;
        list->GetString(i, s);
        out.push_back(Str(s));
    }
    return out;
}

// The match is exact, so a folder must be given with its brackets: "<SUB>", not "SUB". Returns the
// row counted from 0 over the whole list, or -1 when the entry is not there.
long IndexOf(CxFileDialog& d, const std::string& entry)
{
    std::vector<std::string> e = Entries(d);
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] == entry)
            return (long)i;
    return -1;
}

// The name the dialog would return to its caller, which is not the text in the name field: it
// stays empty until the dialog ends with a choice.
std::string ChosenName(CxFileDialog& d)
{
    CxString s;
    d.GetFileName(s);
    return Str(s);
}

// Owns one dialog at a time, created without a parent at (0, 0) and 400 by 300, since CxRect's
// right and bottom edges are inclusive. A test that needs another mode calls Renew, which deletes
// the old dialog, so no pointer to a control may be kept across that call.
class FileDialogTest : public widgettest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        dialog = new CxFileDialog();
        dialog->Create(CxRect(0, 0, 399, 299), nullptr, 0);
        data = MakeTree("filedlg");
    }
    void TearDown() override
    {
        // The dialog goes before the base class takes down what SetUp built ahead of it.
        delete dialog;
        WidgetTest::TearDown();
    }
    // A new dialog in the mode, in place of the one before.
    void Renew(long mode)
    {
        delete dialog;
        dialog = new CxFileDialog();
        dialog->Create(CxRect(0, 0, 399, 299), nullptr, 0);
        dialog->SetMode(mode);
    }
    // FillList lists the folder that SetPath has set, so the path has to go first.
    void Open(const std::string& folder)
    {
        dialog->SetPath(folder.c_str());
        dialog->FillList();
    }
    // Sends the list's notification for the row instead of clicking on it. A missing entry fails
    // the test, but the ASSERT leaves only this helper and the calling test runs on.
    void Select(const std::string& entry)
    {
        long i = IndexOf(*dialog, entry);
        ASSERT_GE(i, 0) << entry;
        dialog->OnNotify(ZYL_NOTIFY_LISTBOX, dialog->GetFileList(), i, 0);
    }
    // Replaces the whole text of the name field and confirms nothing; a Key(13) or the action
    // button has to follow.
    void Type(const std::string& text) { dialog->GetNameField()->SetText(text.c_str()); }
    void Key(long key) { dialog->OnKeyDown(key, 0); }
    std::string Folder() { return Str(dialog->GetPath()); }

    CxFileDialog* dialog = nullptr;
    std::string data;
};

TEST_F(FileDialogTest, ControlsStandWhereTheLayoutPutsThem)
{
    struct Place {
        const char* name;
        CxDisplayObject* control;
        CxRect rect;
    };
    // Edges are inclusive. The scroll bar lies inside the list, 2 pixels from its top, right and
    // bottom edges: 304 - 2 = 302 and 289 - 2 = 287. The latches are placed relative to the group,
    // their parent, 25 pixels apart, so the third starts at 2 * 25 = 50.
    const Place places[] = {
        {"folder line", dialog->GetFolderLine(), CxRect(10, 10, 399, 29)},
        {"name field", dialog->GetNameField(), CxRect(10, 37, 304, 54)},
        {"action", dialog->GetActionButton(), CxRect(310, 33, 384, 57)},
        {"cancel", dialog->GetCancelButton(), CxRect(310, 70, 384, 94)},
        {"list", dialog->GetFileList(), CxRect(10, 60, 304, 289)},
        {"scroll bar", dialog->GetScrollBar(), CxRect(288, 62, 302, 287)},
        {"group", dialog->GetGroup(), CxRect(310, 120, 399, 220)},
        {"toggle", dialog->GetToggle(), CxRect(310, 230, 390, 250)},
        {"latch 1", dialog->GetHotButton(0), CxRect(0, 0, 79, 24)},
        {"latch 3", dialog->GetHotButton(2), CxRect(0, 50, 79, 74)},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // Checked ahead of the calls through the pointer; a control that is missing ends the test
        // here under its name in the trace.
        ASSERT_NE(p.control, nullptr);
        CxRect r;
        p.control->GetRect(r);
        EXPECT_EQ(scenetest::Str(r), scenetest::Str(p.rect));
        EXPECT_TRUE(p.control->IsVisible());
    }
    EXPECT_EQ(dialog->GetHotButton(0)->GetParent(), dialog->GetGroup());
    EXPECT_EQ(dialog->GetFileList()->GetParent(), dialog);
    // The group starts disabled; the toggle at the end of this test is what enables it.
    EXPECT_FALSE(dialog->GetGroup()->IsEnabled());
    EXPECT_EQ(dialog->GetFileList()->GetSelBackColor(), 252);
    EXPECT_EQ(dialog->GetFileList()->GetItemHeight(), 14);
    EXPECT_EQ(dialog->GetNameField()->GetTextColor(), 11);
    EXPECT_EQ(dialog->GetFileList()->GetPageSize(), 16);   // (230 - 4) / 14 rows
    // The bar's page step must equal the rows the list shows, or a page on the bar would skip or
    // repeat entries.
    EXPECT_EQ(dialog->GetScrollBar()->GetPageStep(), 16);
    // Modes: the action button's label and the see-through blit.
    EXPECT_EQ(dialog->GetMode(), 1);
    EXPECT_EQ(Str(dialog->GetActionButton()->GetLabel()), "Load");
    dialog->SetMode(ZYL_FILEDLG_SAVE);
    EXPECT_EQ(Str(dialog->GetActionButton()->GetLabel()), "Save");
    EXPECT_EQ(dialog->GetBlitMode(), 0);
    // The see-through flag is combined with a mode bit: the label follows the mode and the blit
    // mode follows the flag.
    dialog->SetMode(ZYL_FILEDLG_MUSTEXIST | ZYL_FILEDLG_SEETHROUGH);
    EXPECT_EQ(Str(dialog->GetActionButton()->GetLabel()), "Load");
    EXPECT_EQ(dialog->GetBlitMode(), 2);
    // The toggle enables and disables the group, pointer over it or not.
    dialog->GetToggle()->SetChecked(TRUE);
    EXPECT_TRUE(dialog->GetGroup()->IsEnabled());
    // Highlighted without pressed is the unchecked toggle with the pointer over it, so the group
    // goes off here and comes back with the pressed and highlighted state.
    dialog->GetToggle()->SetState(ZYL_BUTTON_HIGHLIGHTED);
    EXPECT_FALSE(dialog->GetGroup()->IsEnabled());
    dialog->GetToggle()->SetState(ZYL_BUTTON_PRESSED_HIGHLIGHTED);
    EXPECT_TRUE(dialog->GetGroup()->IsEnabled());
}

TEST_F(FileDialogTest, ListShowsFoldersFirstThenFiles)
{
    Open(data.substr(0, data.size() - 1));   // no trailing backslash
    EXPECT_EQ(Folder(), data);
    EXPECT_EQ(Str(dialog->GetFolderLine()->GetText()), data);
    // Within the folders and within the files, upper case sorts before lower case: "<SUB>" stands
    // ahead of "<a..b>", which an order blind to case would turn round.
    std::vector<std::string> want = {"<..>", "<SUB>", "<a..b>", "A.TXT", "B.TXT", kLongName, "odd name (1).dat"};
    EXPECT_EQ(Entries(*dialog), want);
    long lo = -1, hi = -1;
    dialog->GetScrollBar()->GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    // The bar's range ends at the last entry's index, not at the count: 7 entries give 0 to 6.
    EXPECT_EQ(hi, 6);
}

TEST_F(FileDialogTest, FoldersWithTheLongestNamesAreListedWhole)
{
    // A folder's name may take 255 characters; its entry shows it whole. Entered, its path is
    // too long to list: an empty list under its name, and Backspace comes back.
    zyltest::AssertWatch watch;
    const std::string base = zyltest::TempDir("filedlglong") + "\\";
    const std::string name(255, 'F');
    const std::string full = "\\\\?\\" + base + name;
    const std::wstring wide(full.begin(), full.end());
    // A folder left by an earlier run that ended before the removal below is accepted.
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    Open(base);
    EXPECT_EQ(Entries(*dialog), (std::vector<std::string>{"<..>", "<" + name + ">"}));
    Select("<" + name + ">");
    EXPECT_EQ(Folder(), base + name + "\\");
    // Not even "<..>" is listed, so Backspace is the way out that is tested next.
    EXPECT_EQ(dialog->GetFileList()->GetCount(), 0);
    Key(8);
    EXPECT_EQ(Folder(), base);
    EXPECT_EQ(watch.Count(), 0);
    // Removed through the same prefixed path, as the plain one is too long for the ordinary calls.
    RemoveDirectoryW(wide.c_str());
}

TEST_F(FileDialogTest, EntriesEnterFoldersGoUpAndPickFiles)
{
    Open(data);
    Select("<SUB>");
    EXPECT_EQ(Folder(), data + "SUB\\");
    EXPECT_EQ(Entries(*dialog), (std::vector<std::string>{"<..>", "INNER.TXT"}));
    Select("<..>");
    EXPECT_EQ(Folder(), data);
    // A folder whose name only contains two dots is entered.
    Select("<a..b>");
    EXPECT_EQ(Folder(), data + "a..b\\");
    EXPECT_EQ(Entries(*dialog), (std::vector<std::string>{"<..>", "x.txt"}));
    Select("<..>");
    EXPECT_EQ(Folder(), data);
    // A file goes into the name field; the action button chooses folder plus name.
    Select(kLongName);
    EXPECT_EQ(Str(dialog->GetNameField()->GetText()), kLongName);
    Select("A.TXT");
    EXPECT_EQ(Str(dialog->GetNameField()->GetText()), "A.TXT");
    // Picking a file only fills the name field; the dialog stays open until the button confirms
    // it.
    EXPECT_FALSE(dialog->IsModalDone());
    dialog->OnNotify(ZYL_NOTIFY_BUTTON, dialog->GetActionButton(), 10, 0);
    EXPECT_TRUE(dialog->IsModalDone());
    EXPECT_EQ(ChosenName(*dialog), data + "A.TXT");
}

TEST_F(FileDialogTest, AFolderThatCannotBeListedShowsAnEmptyList)
{
    Open(data);
    // The list must hold something first, or the count of 0 below could not show that the old
    // entries were cleared.
    ASSERT_GT(dialog->GetFileList()->GetCount(), 0);
    Open(data + "MISSING");
    EXPECT_EQ(Folder(), data + "MISSING\\");
    EXPECT_EQ(Str(dialog->GetFolderLine()->GetText()), data + "MISSING\\");
    EXPECT_EQ(dialog->GetFileList()->GetCount(), 0);
    // Backspace goes back up from there.
    Key(8);
    EXPECT_EQ(Folder(), data);
    EXPECT_GT(dialog->GetFileList()->GetCount(), 0);
}

TEST_F(FileDialogTest, EnterFollowsTheRulesOfEachMode)
{
    struct Case {
        const char* what;
        long mode;
        std::string typed;
        bool ends;
        std::string chosen;   // when it ends
        std::string folder;   // the folder afterwards
    };
    // Cuts the 5 characters of "DATA\" and keeps the backslash before them, the form in which the
    // dialog gives a folder.
    const std::string parent = data.substr(0, data.size() - 5);   // the folder above DATA
    // Mode 1 ends only on a file that exists, mode 2 on a new name as well. In both the name
    // returned is the folder shown plus the typed text, unless a full path was typed. A folder's
    // name is entered and never returned. The 300-character name is refused in load mode, while
    // save mode returns the 250-character one uncut.
    const Case cases[] = {
        {"existing file, load", 1, "A.TXT", true, data + "A.TXT", data},
        {"odd name, load", 1, "odd name (1).dat", true, data + "odd name (1).dat", data},
        {"long name, load", 1, kLongName, true, data + kLongName, data},
        {"missing file, load", 1, "NEW.TXT", false, "", data},
        {"missing file, save", 2, "NEW.TXT", true, data + "NEW.TXT", data},
        {"existing file, save", 2, "B.TXT", true, data + "B.TXT", data},
        {"full path of a file", 1, data + "SUB\\INNER.TXT", true, data + "SUB\\INNER.TXT", data},
        {"folder name", 1, "SUB", false, "", data + "SUB\\"},
        {"two dots inside a name", 1, "a..b", false, "", data + "a..b\\"},
        {"parent", 1, "..", false, "", parent},
        {"empty: the folder shown", 1, "", false, "", data},
        {"a name too long for a path", 1, std::string(300, 'n'), false, "", data},
        {"too long, save", 2, std::string(250, 's'), true, data + std::string(250, 's'), data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case, so that the done flag and chosen name of the case before
        // cannot be taken for this one's.
        Renew(c.mode);
        Open(data);
        Type(c.typed);
        Key(13);
        EXPECT_EQ(dialog->IsModalDone(), c.ends);
        EXPECT_EQ(ChosenName(*dialog), c.ends ? c.chosen : "");
        EXPECT_EQ(Folder(), c.folder);
        // Only a move to another folder is checked for an emptied name field and a new folder
        // line.
        if (!c.ends && c.folder != data) {
            EXPECT_EQ(Str(dialog->GetNameField()->GetText()), "");
            EXPECT_EQ(Str(dialog->GetFolderLine()->GetText()), c.folder);
        }
    }
}

TEST_F(FileDialogTest, TypedNamesByEnterAndByTheButton)
{
    // A full path (a drive, or a leading backslash) is taken as it stands, whatever the mode
    // and however confirmed; a name with wildcards is never chosen: the list is read again.
    enum How { ENTER, BUTTON };
    struct Case {
        const char* what;
        long mode;
        How how;
        std::string typed;
        bool ends;
        std::string chosen;   // when it ends
        bool reread;          // the list read again, the typed name kept
    };
    // Drops the two characters of the drive, as in "C:", so the path starts with a backslash.
    const std::string noDrive = data.substr(2);   // DATA from the root of its drive
    // Enter and the button differ for a new file's full path in load mode: Enter refuses it, the
    // button takes it. A path from the root comes back as typed in save mode, but loading an
    // existing file by Enter returns it with its drive: "\...\A.TXT" becomes data + "A.TXT".
    const Case cases[] = {
        {"full path of a new file, save, Enter", 2, ENTER, data + "SUB\\NEW.TXT", true, data + "SUB\\NEW.TXT", false},
        {"full path of a new file, save, button", 2, BUTTON, data + "SUB\\NEW.TXT", true, data + "SUB\\NEW.TXT",
         false},
        {"full path of a file, load, button", 1, BUTTON, data + "SUB\\INNER.TXT", true, data + "SUB\\INNER.TXT",
         false},
        {"full path of a new file, load, Enter", 1, ENTER, data + "SUB\\NEW.TXT", false, "", false},
        {"full path of a new file, load, button", 1, BUTTON, data + "SUB\\NEW.TXT", true, data + "SUB\\NEW.TXT",
         false},
        {"from the root, save, Enter", 2, ENTER, noDrive + "NEW.TXT", true, noDrive + "NEW.TXT", false},
        {"from the root, save, button", 2, BUTTON, noDrive + "NEW.TXT", true, noDrive + "NEW.TXT", false},
        {"from the root, load, Enter", 1, ENTER, noDrive + "A.TXT", true, data + "A.TXT", false},
        {"a drive's own folder, save, button", 2, BUTTON, "C:NEW.TXT", true, "C:NEW.TXT", false},
        {"a plain name, save, button", 2, BUTTON, "NEW.TXT", true, data + "NEW.TXT", false},
        {"wildcards, save, Enter", 2, ENTER, "*.TXT", false, "", true},
        {"wildcards, save, button", 2, BUTTON, "*.TXT", false, "", true},
        {"wildcards, load, Enter", 1, ENTER, "?.TXT", false, "", true},
        {"wildcards, load, button", 1, BUTTON, "A*", false, "", true},
        {"full path with wildcards, save, Enter", 2, ENTER, data + "*.*", false, "", true},
        {"full path with wildcards, save, button", 2, BUTTON, data + "SUB\\I?NER.TXT", false, "", true},
    };
    const std::string late = data + "LATE.TXT";
    // A path from the root is on the current drive: the drive of DATA here.
    char cwd[MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    SetCurrentDirectoryA(data.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Renew(c.mode);
        // The file from the case before must be gone before Open lists the folder, or LATE.TXT
        // would show without a second reading.
        DeleteFileA(late.c_str());
        Open(data);
        zyltest::WriteFile(late, "late");   // shows only once the list is read again
        Type(c.typed);
        if (c.how == ENTER)
            Key(13);
        else
            dialog->OnNotify(ZYL_NOTIFY_BUTTON, dialog->GetActionButton(), ZYL_BUTTON_CLICKED, 0);
        EXPECT_EQ(dialog->IsModalDone(), c.ends);
        EXPECT_EQ(ChosenName(*dialog), c.ends ? c.chosen : "");
        EXPECT_EQ(Folder(), data);
        // LATE.TXT was written after Open, so finding it proves a second reading, and its absence
        // proves there was none.
        EXPECT_EQ(IndexOf(*dialog, "LATE.TXT") >= 0, c.reread);
        if (c.reread) {
            EXPECT_EQ(Str(dialog->GetNameField()->GetText()), c.typed);
        }
    }
    DeleteFileA(late.c_str());
    SetCurrentDirectoryA(cwd);
}

TEST_F(FileDialogTest, RelativeNamesAreTakenInTheFolderShown)
{
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    std::string elsewhere = zyltest::TempDir("filedlg_cwd");
    // A second SUB in the current folder: a name looked up there instead of in the folder shown
    // would enter this one and fail the folder check.
    CreateDirectoryA((elsewhere + "\\SUB").c_str(), nullptr);
    SetCurrentDirectoryA(elsewhere.c_str());
    Open(data);
    Type("SUB");
    Key(13);
    EXPECT_EQ(Folder(), data + "SUB\\");
    // The folder shown is now SUB, so the same rule must join this name to it.
    Type("INNER.TXT");
    Key(13);
    EXPECT_TRUE(dialog->IsModalDone());
    EXPECT_EQ(ChosenName(*dialog), data + "SUB\\INNER.TXT");
    SetCurrentDirectoryA(cwd);
}

TEST_F(FileDialogTest, KeysCloseGoUpAndScroll)
{
    Open(data + "SUB\\");
    Key(8);
    EXPECT_EQ(Folder(), data);
    // At the top of a drive Backspace does nothing.
    Open("C:\\");
    Key(8);
    EXPECT_EQ(Folder(), "C:\\");
    // An empty start folder is the root of the current drive.
    Open("");
    EXPECT_EQ(Folder(), "\\");
    // Scrolling keys move the list and its bar.
    std::string many = zyltest::TempDir("filedlg_many");
    // Files F100.TXT to F139.TXT, more than one page, so that the list has somewhere to scroll.
    for (int i = 0; i < 40; ++i)
        zyltest::WriteFile(many + "\\F" + std::to_string(100 + i) + ".TXT", "");
    Open(many);
    ASSERT_EQ(dialog->GetFileList()->GetCount(), 41);   // <..> and the files
    Key(ZYL_KEY_DOWN);
    EXPECT_EQ(dialog->GetFileList()->GetTopIndex(), 1);
    EXPECT_EQ(dialog->GetScrollBar()->GetPos(), 1);
    Key(ZYL_KEY_PAGEDOWN);
    EXPECT_GT(dialog->GetFileList()->GetTopIndex(), 1);
    Key(ZYL_KEY_END);
    long page = dialog->GetFileList()->GetPageSize();
    // The last page is full: with 16 rows to a page the top row is 41 - 16 = 25, which leaves rows
    // 25 to 40 in view.
    EXPECT_EQ(dialog->GetFileList()->GetTopIndex(), 41 - page);
    EXPECT_EQ(dialog->GetScrollBar()->GetPos(), 41 - page);
    Key(ZYL_KEY_HOME);
    EXPECT_EQ(dialog->GetFileList()->GetTopIndex(), 0);
    // The bar scrolls the list.
    dialog->GetScrollBar()->SetPos(5);
    EXPECT_EQ(dialog->GetFileList()->GetTopIndex(), 5);
    dialog->GetScrollBar()->PageForward();
    EXPECT_EQ(dialog->GetFileList()->GetTopIndex(), 5 + page);
    // Escape closes without a name; so does Alt+F4.
    Type("A.TXT");
    // The name typed just before must not be returned: Escape ends the dialog and leaves the
    // chosen name empty.
    Key(27);
    EXPECT_TRUE(dialog->IsModalDone());
    EXPECT_EQ(ChosenName(*dialog), "");
}

TEST_F(FileDialogTest, ControlsThatCannotBeAllocatedAreReportedAndLeftOut)
{
    // The texts are matched whole, together with ERR_MEMORY, so a changed wording makes this test
    // fail.
    const std::vector<std::string> messages = {"Could not allocate a new CxEditText", "Could not allocate a new CxButton",
                                               "Could not allocate a new CxTextListBox",
                                               "Could not allocate a new CxVerticalScrollBar"};
    // Filled over all the runs, since one run fails at a single place. The loop stops once every
    // message has been seen, or after 3000 runs.
    std::vector<bool> seen(messages.size(), false);
    auto all = [&]() {
        for (bool b : seen)
            if (!b)
                return false;
        return true;
    };
    // Each run fails one allocation (and its retry), a little later every time.
    for (int skip = 0; skip < 3000 && !all(); ++skip) {
        zyltest::ClearErrors();
        scenetest::g_skip = skip;
        // Two failures in a row, as one alone would be made good by the retry and never be
        // reported.
        scenetest::g_failures = 2;
        ZylSetSystemAllocator(scenetest::FailingAllocator);
        {
            CxFileDialog d;
            // The normal allocator is back as soon as the constructor returns, so only allocations
            // made while constructing can fail. Create, the listing and the keys then run with
            // memory to spare on a dialog that may lack a control.
            ZylSetSystemAllocator(nullptr);
            // Whatever is missing, the dialog still lists, takes keys and goes away.
            d.Create(CxRect(0, 0, 399, 299), nullptr, 0);
            d.SetPath(data.c_str());
            d.FillList();
            d.OnKeyDown(ZYL_KEY_DOWN, 0);
            d.OnKeyDown(13, 0);
            d.OnKeyDown(8, 0);
            for (const auto& e : zyltest::Errors())
                for (size_t i = 0; i < messages.size(); ++i)
                    seen[i] = seen[i] || (e.code == ERR_MEMORY && e.text == messages[i]);
        }
        ZylSetSystemAllocator(nullptr);
    }
    // Names each control whose failure was never reached, rather than only saying that one is
    // missing.
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_TRUE(seen[i]) << messages[i];
    zyltest::AssertWatch watch;
    {
        // A dialog built and destroyed after all those failures must raise no assertion; it is
        // destroyed before the count is read.
        CxFileDialog d;
    }
    EXPECT_EQ(watch.Count(), 0);
}

// --- the whole dialog under Xvfb ---------------------------------------------------------

class FileDialogXTest : public dialogtest::DialogAppTest {
protected:
    void SetUp() override
    {
        DialogAppTest::SetUp();
        data = MakeTree("filedlgx");
    }
    // The dialog of the running loop: the parent of the focus window (the name field).
    static CxFileDialog* Running()
    {
        // Null while no file dialog holds the focus, as before it is up or after it has ended. The
        // conditions below are asked at such times too, so they test for null and answer false.
        CxWindow* focus = CxWindow::GetFocusWindow();
        return focus ? dynamic_cast<CxFileDialog*>(focus->GetParent()) : nullptr;
    }
    // The centre of a list row, in the scene (the dialog is centred: at (120, 90)).
    static CxPoint Row(long row) { return CxPoint(120 + 10 + 60, 90 + 60 + 2 + row * 14 + 7); }
    void ClickEntry(const std::string& entry)
    {
        CxFileDialog* d = Running();
        ASSERT_NE(d, nullptr);
        long i = IndexOf(*d, entry);
        ASSERT_GE(i, 0) << entry;
        // A list index counts from the first entry, a row from the top of the view, so the scroll
        // position is taken off. For "<SUB>", index 1 in an unscrolled list, the click goes to x =
        // 190 and y = 90 + 60 + 2 + 14 + 7 = 173.
        CxPoint p = Row(i - d->GetFileList()->GetTopIndex());
        Click(p.x, p.y);
    }
    // Used as the condition of a step: the next input waits until the dialog has really moved to
    // the folder.
    bool InFolder(const std::string& folder)
    {
        CxFileDialog* d = Running();
        return d && Str(d->GetPath()) == folder;
    }
    // Used as the condition of a step, so that Enter or a click is not sent before the last typed
    // character has reached the field.
    bool NameIs(const std::string& name)
    {
        CxFileDialog* d = Running();
        return d && Str(d->GetNameField()->GetText()) == name;
    }
    std::string data;
};

TEST_F(FileDialogXTest, LoadByClickingFoldersAndAFile)
{
    using dialogtest::Step;
    // The script is set before ZylFileDialog, which does not return until the dialog ends. Each
    // later step waits for the effect of the one before, or a click could land on the old list.
    // The last click is the middle of the action button, (467, 135) on the screen.
    Script({
        {100, [&]() { ClickEntry("<SUB>"); }},
        {0, [&]() { ClickEntry("<..>"); }, [&]() { return InFolder(data + "SUB\\"); }},
        {0, [&]() { ClickEntry(kLongName); }, [&]() { return InFolder(data); }},
        {0, [&]() { Click(120 + 310 + 37, 90 + 33 + 12); }, [&]() { return NameIs(kLongName); }},
    });
    CxString result;
    EXPECT_EQ(ZylFileDialog(data.c_str(), result, ZYL_FILEDLG_MUSTEXIST), ERR_NONE);
    EXPECT_EQ(Str(result), data + kLongName);
    // All four steps were played, so the dialog ended by the button and not earlier.
    EXPECT_EQ(StepsDone(), 4u);
    EXPECT_EQ(CxWindow::GetModalDepth(), 0);
}

TEST_F(FileDialogXTest, SaveATypedOddName)
{
    using dialogtest::Step;
    // The quotes keep the name with its spaces and brackets in one piece on the command line. No
    // such file exists, which save mode allows.
    Script({
        {100, [&]() { X(FocusThen("type --delay 30 \"new file (2).dat\"")); }},
        {0, [&]() { X(FocusThen("key Return")); }, [&]() { return NameIs("new file (2).dat"); }},
    });
    CxString result;
    EXPECT_EQ(ZylFileDialog(data.c_str(), result, ZYL_FILEDLG_SAVE), ERR_NONE);
    EXPECT_EQ(Str(result), data + "new file (2).dat");
    EXPECT_FALSE(TimedOut());
}

TEST_F(FileDialogXTest, LoadKeysEnterAFolderRefuseAMissingNameAndEscape)
{
    using dialogtest::Step;
    bool stayedOpen = false;
    Script({
        {100, [&]() { X(FocusThen("type --delay 30 \"a..b\"")); }},
        {0, [&]() { X(FocusThen("key Return")); }, [&]() { return NameIs("a..b"); }},
        {0, [&]() { X(FocusThen("type --delay 30 \"nothing.txt\"")); },
         [&]() { return InFolder(data + "a..b\\") && NameIs(""); }},
        {0, [&]() { X(FocusThen("key Return")); }, [&]() { return NameIs("nothing.txt"); }},
        // Once the dialog has taken that Enter (the second).
        {0, [&]() {
             // Read inside the loop, since the dialog is gone once ZylFileDialog returns. The
             // condition of this step waits for the second Enter to be taken; without it the
             // dialog would look open merely because the key had not arrived.
             CxFileDialog* d = Running();
             stayedOpen = d && !d->IsModalDone() && ChosenName(*d).empty() && NameIs("nothing.txt");
             X(FocusThen("key Escape"));
         },
         [&]() { return app->KeyTaken(13, true) >= 2; }},
    });
    // Starts with a text of its own, so the empty result below shows that Escape clears it and
    // does not just leave it alone.
    CxString result = "untouched";
    EXPECT_EQ(ZylFileDialog(data.c_str(), result, ZYL_FILEDLG_MUSTEXIST), ERR_NONE);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Str(result), "");
    EXPECT_FALSE(TimedOut());
}

TEST_F(FileDialogXTest, CancelReturnsNothing)
{
    using dialogtest::Step;
    // The middle of the cancel button: (120 + 347, 90 + 82) = (467, 172).
    Script({{100, [&]() { Click(120 + 310 + 37, 90 + 70 + 12); }}});
    CxString result;
    // Cancelling is no error: the call gives ERR_NONE, and only the empty name tells the caller
    // that nothing was chosen.
    EXPECT_EQ(ZylFileDialog(data.c_str(), result, ZYL_FILEDLG_MUSTEXIST), ERR_NONE);
    EXPECT_EQ(Str(result), "");
    EXPECT_FALSE(TimedOut());
}

} // namespace
