// Port input: the hardware read with its fault caught, the shared-memory device chosen by
// the environment (and the gun simulator, which maps it too), and the scripted device.
#include "cxscriptport.h"
#include "cxsharedport.h"
#include "zylport.h"
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string UniqueName(const char* what)
{
    return std::string("zyltest-") + what + "-" + std::to_string(GetCurrentProcessId());
}

// Returns once the program side's next read retries the open: its rule is 100 ms after the
// last try, and the last read before `since` made one at the latest.
void PastTheRetryInterval(DWORD since)
{
    while (GetTickCount() - since <= 100)
        Sleep(5);
}

// A gun-port block as the interface side fills it in, with port 0x207 answering `answer`.
ZylGunPortBlock BlockAnswering(BYTE answer, DWORD size = sizeof(ZylGunPortBlock))
{
    ZylGunPortBlock b;
    std::memset(&b, 0, sizeof(b));
    b.dwMagic = ZYL_GUNPORT_MAGIC;
    b.dwSize = size;
    for (int i = 0; i < ZYL_GUNPORT_COUNT; ++i)
        b.abPorts[i] = ZYL_PORT_EMPTY;
    b.abPorts[7] = answer;
    return b;
}

// What another process may have made under the block's name first, held while it lives:
// its handles, its own view (when it has one) and a file behind the mapping.
struct Foreign {
    std::vector<HANDLE> handles;
    void* view = nullptr;
    bool filled = false;   // the view holds a copy of `block`
    ZylGunPortBlock block;
    std::string file;

    ~Foreign()
    {
        if (view)
            UnmapViewOfFile(view);
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            CloseHandle(*it);
        if (!file.empty())
            DeleteFileA(file.c_str());
    }
    bool Hold(HANDLE h)
    {
        if (h && h != INVALID_HANDLE_VALUE)
            handles.push_back(h);
        return h && h != INVALID_HANDLE_VALUE;
    }
    // A page-file mapping of `bytes` with the block written into it.
    bool PageFile(const std::string& name, DWORD protect, DWORD bytes, const ZylGunPortBlock& b)
    {
        if (!Hold(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protect, 0, bytes, name.c_str())))
            return false;
        view = MapViewOfFile(handles.back(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
        if (!view)
            return true;   // a read-only mapping: the maker cannot fill it either
        // Reserved pages cannot be written on Windows (the write faults); under Wine they
        // take the bytes, and another view reads them.
        if (!IsBadWritePtr(view, sizeof(b))) {
            std::memcpy(view, &b, sizeof(b));
            block = b;
            filled = true;
        }
        return true;
    }
    // A mapping of a file holding the first `bytes` bytes of the block, with the pages'
    // protection `protect` (read-only and copy-on-write mappings need only read access).
    bool File(const std::string& name, const std::string& path, DWORD bytes, DWORD protect, const ZylGunPortBlock& b)
    {
        file = path;
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return false;
        DWORD done = 0;
        BOOL wrote = WriteFile(f, &b, bytes, &done, nullptr) && done == bytes;
        CloseHandle(f);
        if (!wrote)
            return false;
        const DWORD access = protect == PAGE_READWRITE ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        if (!Hold(CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)))
            return false;
        if (!Hold(CreateFileMappingA(handles.back(), nullptr, protect, 0, 0, name.c_str())))
            return false;
        view = MapViewOfFile(handles.back(), FILE_MAP_READ, 0, 0, 0);
        std::memset(&block, 0, sizeof(block));
        std::memcpy(&block, &b, bytes);
        filled = view != nullptr;
        return true;
    }
    // An image section of this program's own file: its pages are laid out as the program's
    // sections, the headers first, read-only.
    bool Image(const std::string& name)
    {
        char self[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, self, sizeof(self));
        if (n == 0 || n >= sizeof(self))
            return false;
        if (!Hold(CreateFileA(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)))
            return false;
        return Hold(CreateFileMappingA(handles.back(), nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, name.c_str()));
    }
};

// Runs first (file order): the environment is read on the first read without a device.
TEST(GunPortEnvironment, NamedBlockAnswersTheProgramsReads)
{
    std::string name = UniqueName("env");
    ASSERT_TRUE(SetEnvironmentVariableA(CxSharedPort::EnvName(), name.c_str()));
    // Named, but not made yet: an empty slot.
    EXPECT_EQ(ZYL_PORT_EMPTY, ZylPortRead(0x207));
    DWORD lastRead = GetTickCount();

    {
        // Made first by someone else as reserved pages that hold a block: the program
        // finds no device there and writes nothing into it.
        Foreign reserved;
        ASSERT_TRUE(reserved.PageFile(name, PAGE_READWRITE | SEC_RESERVE, 65536, BlockAnswering(0x50)));
        PastTheRetryInterval(lastRead);
        EXPECT_EQ(ZYL_PORT_EMPTY, ZylPortRead(0x207));
        lastRead = GetTickCount();
        if (reserved.filled) {
            EXPECT_EQ(0, std::memcmp(reserved.view, &reserved.block, sizeof(reserved.block)));
        }
    }

    CxSharedPort gun;
    ASSERT_TRUE(gun.Create(name.c_str()));
    gun.Write(0x207, 0xE0);
    PastTheRetryInterval(lastRead);
    EXPECT_EQ(0xE0, ZylPortRead(0x207));
    EXPECT_EQ(ZYL_PORT_EMPTY, ZylPortRead(0x200));
    EXPECT_EQ(ZYL_PORT_EMPTY, ZylPortRead(0x378));   // outside the interface's range
    EXPECT_EQ(2, gun.GetReadCount());                // the two interface ports
    gun.Write(0x207, 0x70);
    EXPECT_EQ(0x70, ZylPortRead(0x207));
    SetEnvironmentVariableA(CxSharedPort::EnvName(), nullptr);
}

TEST(GunPortHardware, PortInstructionFaultIsCaughtAndReadsAsEmptySlot)
{
    // Under Wine (and any protected-mode Windows) the instruction is privileged.
    BYTE v = 0;
    BOOL ran = ZylPortReadHardware(0x200, &v);
    if (ran) {
        GTEST_SKIP() << "the port instruction is allowed here";
    }
    EXPECT_TRUE(ZylPortHardwareFaulted());
    EXPECT_EQ(ZYL_PORT_EMPTY, v);
    // Once faulted the instruction is not tried again: many reads stay cheap.
    DWORD t0 = GetTickCount();
    for (int i = 0; i < 100000; ++i) {
        ZylPortReadHardware((unsigned short)(0x200 + (i & 15)), &v);
        ASSERT_EQ(ZYL_PORT_EMPTY, v);
    }
    EXPECT_LT(GetTickCount() - t0, 1000u);
    // Other exceptions still reach their own handlers.
    bool caught = false;
    try {
        throw 5;
    } catch (int) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

TEST(GunPortDevice, InstalledDeviceAnswersEveryRead)
{
    CxScriptedPort script;
    script.SetValue(0x203, 0xD0);
    EXPECT_EQ(nullptr, ZylPortSetDevice(&script));
    EXPECT_EQ(&script, ZylPortGetDevice());
    EXPECT_EQ(0xD0, ZylPortRead(0x203));
    EXPECT_EQ(ZYL_PORT_EMPTY, ZylPortRead(0x204));
    EXPECT_EQ(&script, ZylPortSetDevice(nullptr));
    EXPECT_EQ(ZYL_PORT_EMPTY, ZylPortRead(0x203));
}

TEST(GunPortScripted, StepsLastTheirReadsThenTheSteadyValue)
{
    CxScriptedPort s;
    s.SetValue(0x200, 0xE0);
    s.Queue(0x200, 0x70, 3);
    s.Queue(0x200, 0x50);
    s.Queue(0x200, 0x10, 0);   // refused: a step lasts at least one read
    s.Queue(0x300, 0x10, 5);   // refused: not an interface port
    const BYTE expected[] = {0x70, 0x70, 0x70, 0x50, 0xE0, 0xE0};
    for (BYTE e : expected)
        EXPECT_EQ(e, s.Read(0x200));
    EXPECT_EQ(ZYL_PORT_EMPTY, s.Read(0x300));
    EXPECT_EQ(6, s.GetReadCount(0x200));
    EXPECT_EQ(0, s.GetReadCount(0x201));
    EXPECT_EQ(1, s.GetReadCount(0x300));
    EXPECT_EQ(7, s.GetTotalReads());

    long n = 0;
    s.SetReader([&n](unsigned short) { return (BYTE)((n++ & 1) ? 0x30 : 0x40); });
    EXPECT_EQ(0x40, s.Read(0x200));
    EXPECT_EQ(0x30, s.Read(0x20F));
    s.Reset();
    EXPECT_EQ(ZYL_PORT_EMPTY, s.Read(0x200));
    EXPECT_EQ(1, s.GetTotalReads());
}

TEST(GunPortShared, BlockIsSharedBetweenViewsAndCheckedOnOpen)
{
    std::string name = UniqueName("shared");
    CxSharedPort none;
    EXPECT_FALSE(none.Open(name.c_str()));
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(ZYL_PORT_EMPTY, none.Read(0x200));
    none.Write(0x200, 0);   // closed: nothing happens
    EXPECT_FALSE(none.Create(nullptr));
    EXPECT_FALSE(none.Create(""));

    CxSharedPort iface, program;
    ASSERT_TRUE(iface.Create(name.c_str()));
    for (unsigned short p = ZYL_GUNPORT_FIRST; p <= ZYL_GUNPORT_LAST; ++p)
        EXPECT_EQ(ZYL_PORT_EMPTY, iface.Read(p)) << p;
    ASSERT_TRUE(program.Open(name.c_str()));
    iface.Write(0x20F, 0xD5);
    iface.Write(0x210, 0x00);   // outside: ignored
    EXPECT_EQ(0xD5, program.Read(0x20F));
    EXPECT_EQ(ZYL_PORT_EMPTY, program.Read(0x210));
    EXPECT_EQ(17, iface.GetReadCount());
    // A second interface side joins the same block without clearing it.
    CxSharedPort again;
    ASSERT_TRUE(again.Create(name.c_str()));
    EXPECT_EQ(0xD5, again.Read(0x20F));

    // A mapping of that kind of name that is not a gun-port block is refused.
    std::string foreign = UniqueName("foreign");
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, foreign.c_str());
    ASSERT_NE(nullptr, h);
    EXPECT_FALSE(program.Open(foreign.c_str()));
    EXPECT_FALSE(program.IsOpen());
    EXPECT_FALSE(iface.Create(foreign.c_str()));
    CloseHandle(h);
}

// Every way of making the name that is not a usable gun-port block: both sides find no
// device, and neither changes the maker's bytes.
TEST(GunPortShared, NamesThatHoldNoUsableBlockAreNoDevice)
{
    const std::string dir = zyltest::TempDir("gunport");
    const DWORD block = sizeof(ZylGunPortBlock);
    struct Case {
        const char* what;
        std::function<bool(Foreign&, const std::string& name, const std::string& path)> make;
    } cases[] = {
        {"reserved pages holding a block",
         [](Foreign& f, const std::string& n, const std::string&) {
             return f.PageFile(n, PAGE_READWRITE | SEC_RESERVE, 65536, BlockAnswering(0x50));
         }},
        {"a file shorter than the block",
         [block](Foreign& f, const std::string& n, const std::string& p) {
             return f.File(n, p, block - 1, PAGE_READWRITE, BlockAnswering(0x50));
         }},
        {"a read-only file holding a block",
         [block](Foreign& f, const std::string& n, const std::string& p) {
             return f.File(n, p, block, PAGE_READONLY, BlockAnswering(0x50));
         }},
        {"a copy-on-write file holding a block",
         [block](Foreign& f, const std::string& n, const std::string& p) {
             return f.File(n, p, block, PAGE_WRITECOPY, BlockAnswering(0x50));
         }},
        {"an image section", [](Foreign& f, const std::string& n, const std::string&) { return f.Image(n); }},
        {"read-only pages",
         [](Foreign& f, const std::string& n, const std::string&) {
             return f.PageFile(n, PAGE_READONLY, 4096, BlockAnswering(0x50));
         }},
        {"a block that gives a smaller size",
         [block](Foreign& f, const std::string& n, const std::string&) {
             return f.PageFile(n, PAGE_READWRITE, block, BlockAnswering(0x50, block - 4));
         }},
        {"a block that gives a larger size",
         [block](Foreign& f, const std::string& n, const std::string&) {
             return f.PageFile(n, PAGE_READWRITE, 4096, BlockAnswering(0x50, block + 4));
         }},
        {"an event", [](Foreign& f, const std::string& n, const std::string&) {
             return f.Hold(CreateEventA(nullptr, TRUE, FALSE, n.c_str()));
         }},
        {"a mutex", [](Foreign& f, const std::string& n, const std::string&) {
             return f.Hold(CreateMutexA(nullptr, FALSE, n.c_str()));
         }},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueName("foreign") + "-" + std::to_string(k);
        const std::string path = dir + "\\block" + std::to_string(k++) + ".bin";
        Foreign foreign;
        ASSERT_TRUE(c.make(foreign, name, path));

        CxSharedPort program;
        EXPECT_FALSE(program.Open(name.c_str()));
        EXPECT_FALSE(program.IsOpen());
        EXPECT_EQ(ZYL_PORT_EMPTY, program.Read(0x207));
        program.Write(0x207, 0x30);
        EXPECT_EQ(0, program.GetReadCount());
        CxSharedPort iface;
        EXPECT_FALSE(iface.Create(name.c_str()));
        EXPECT_FALSE(iface.IsOpen());
        iface.Write(0x207, 0x30);
        if (foreign.filled) {
            EXPECT_EQ(0, std::memcmp(foreign.view, &foreign.block, sizeof(foreign.block)));
        }
    }
    // The interface's own block of a name of its own still works.
    const std::string good = UniqueName("good");
    CxSharedPort iface, program;
    ASSERT_TRUE(iface.Create(good.c_str()));
    ASSERT_TRUE(program.Open(good.c_str()));
    iface.Write(0x207, 0x40);
    EXPECT_EQ(0x40, program.Read(0x207));
    EXPECT_EQ(1, iface.GetReadCount());
}

// The view check asks the system about the pages and touches none of them: two pages,
// each reserved or committed with some access, and the bytes to check placed across them.
TEST(GunPortShared, ViewCheckRefusesPagesThatCannotBeReadAndWritten)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const SIZE_T page = si.dwPageSize;
    struct Case {
        const char* what;
        DWORD first, second;   // 0: reserved
        SIZE_T start, bytes;
        BOOL usable;
    } cases[] = {
        {"reserved", 0, 0, 0, 32, FALSE},
        {"no access", PAGE_NOACCESS, 0, 0, 32, FALSE},
        {"read-only", PAGE_READONLY, 0, 0, 32, FALSE},
        {"executable and read-only", PAGE_EXECUTE_READ, 0, 0, 32, FALSE},
        {"guard page", PAGE_READWRITE | PAGE_GUARD, 0, 0, 32, FALSE},
        {"read-write", PAGE_READWRITE, 0, 0, 32, TRUE},
        {"executable read-write", PAGE_EXECUTE_READWRITE, 0, 0, 32, TRUE},
        {"ending where the pages end", PAGE_READWRITE, 0, page - 32, 32, TRUE},
        {"running into reserved pages", PAGE_READWRITE, 0, page - 16, 32, FALSE},
        {"running into read-only pages", PAGE_READWRITE, PAGE_READONLY, page - 16, 32, FALSE},
        {"running into a guard page", PAGE_READWRITE, PAGE_READWRITE | PAGE_GUARD, page - 16, 32, FALSE},
        {"across two writable regions", PAGE_READWRITE, PAGE_EXECUTE_READWRITE, page - 16, 32, TRUE},
        {"no bytes", PAGE_READWRITE, 0, 0, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE* base = (BYTE*)VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_NE(nullptr, base);
        std::unique_ptr<BYTE, void (*)(BYTE*)> owner(base, [](BYTE* p) { VirtualFree(p, 0, MEM_RELEASE); });
        const DWORD protect[2] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            if (protect[i]) {
                ASSERT_NE(nullptr, VirtualAlloc(base + i * page, page, MEM_COMMIT, protect[i])) << i;
            }
        }
        EXPECT_EQ(c.usable, CxSharedPort::IsUsableView(base + c.start, c.bytes));
        // A guard page that had been touched would have lost its guard.
        for (int i = 0; i < 2; ++i) {
            MEMORY_BASIC_INFORMATION info;
            ASSERT_EQ(sizeof(info), VirtualQuery(base + i * page, &info, sizeof(info)));
            if (protect[i] & PAGE_GUARD) {
                EXPECT_TRUE(info.Protect & PAGE_GUARD) << i;
            }
        }
    }
    EXPECT_FALSE(CxSharedPort::IsUsableView(nullptr, 32));
}

// Runs the gun simulator with `args` and returns its exit code (-1 when it could not be
// started or did not end within a minute).
long RunGunsim(const std::string& args)
{
    std::string exe = GUNSIM_EXE;
    for (char& c : exe)
        if (c == '/')
            c = '\\';
    std::string line = "\"" + exe + "\" " + args;
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    DWORD code = (DWORD)-1;
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &code))
        code = (DWORD)-1;
    if (code == (DWORD)-1)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == (DWORD)-1 ? -1 : (long)code;
}

// The simulator maps the block as the interface side does: a name that holds no usable
// block is refused (exit code 1, "cannot make the gun-port block") with the maker's bytes
// left as they were, where a name of its own is made and used (exit code 0).
TEST(GunPortSimulator, NamesThatHoldNoUsableBlockAreRefused)
{
    const DWORD block = sizeof(ZylGunPortBlock);
    struct Case {
        const char* what;
        DWORD protect, bytes, size;   // the maker's mapping, and the size its block gives
    } cases[] = {
        {"reserved pages holding a block", PAGE_READWRITE | SEC_RESERVE, 65536, block},
        {"read-only pages", PAGE_READONLY, 4096, block},
        {"a block that gives a smaller size", PAGE_READWRITE, block, block - 4},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueName("sim") + "-" + std::to_string(k++);
        Foreign foreign;
        ASSERT_TRUE(foreign.PageFile(name, c.protect, c.bytes, BlockAnswering(0x50, c.size)));
        EXPECT_EQ(1, RunGunsim("--block " + name));
        if (foreign.filled) {
            EXPECT_EQ(0, std::memcmp(foreign.view, &foreign.block, sizeof(foreign.block)));
        }
    }
    EXPECT_EQ(0, RunGunsim("--block " + UniqueName("sim-own")));
}

} // namespace
