// Port input: the hardware read with its fault caught, the shared-memory device chosen by
// the environment, and the scripted device.
#include "cxscriptport.h"
#include "cxsharedport.h"
#include "zylport.h"
#include "zyltest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string UniqueName(const char* what)
{
    return std::string("zyltest-") + what + "-" + std::to_string(GetCurrentProcessId());
}

// Runs first (file order): the environment is read on the first read without a device.
TEST(GunPortEnvironment, NamedBlockAnswersTheProgramsReads)
{
    std::string name = UniqueName("env");
    ASSERT_TRUE(SetEnvironmentVariableA(CxSharedPort::EnvName(), name.c_str()));
    // Named, but not made yet: an empty slot.
    EXPECT_EQ(ZYL_PORT_EMPTY, ZylPortRead(0x207));

    CxSharedPort gun;
    ASSERT_TRUE(gun.Create(name.c_str()));
    gun.Write(0x207, 0xE0);
    // The program side retries the open at most every 100 ms.
    Sleep(120);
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

} // namespace
