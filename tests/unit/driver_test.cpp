// The run as a whole: exit codes, the failure report and which mode runs.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <regex>

#include "host/failure_report.h"
#include "registration/registration.h"
#include "support/memory_host.h"

namespace axsetup {
namespace {

struct DriverTest : ::testing::Test {
  MemoryHost host;
  void SetUp() override {
    host.AddFile("C:\\App\\axsetup.exe");
    host.AddFile("C:\\App\\axsetup.ini", "[RegActiveX]\nAX1=a.ocx\n");
    host.AddFile("C:\\App\\a.ocx");
    host.AddFile("C:\\WINDOWS\\SYSTEM\\RegSvr32.exe");
  }
  int Run(const std::string& args) {
    host.commandLine = "\"C:\\App\\axsetup.exe\" " + args;
    return RunProgram(host);
  }
};

TEST_F(DriverTest, NoArgumentsAndMessageSwitchDoNothing) {
  for (const char* args : {"", "/M", "/m /H12 stray"}) {
    EXPECT_EQ(Run(args), 0) << args;
    EXPECT_TRUE(host.boxes.empty()) << args;
    EXPECT_TRUE(host.log.empty()) << args;
  }
}

TEST_F(DriverTest, BadIntegerEndsTheRunWithTheReportBeforeAnyAction) {
  for (const char* args : {"/Hx", "/H", "/R /K /H12a"}) {
    host.boxes.clear();
    EXPECT_EQ(Run(args), 1) << args;
    ASSERT_EQ(host.boxes.size(), 1u) << args;
    EXPECT_EQ(host.boxes[0].caption, "Application Error");
    EXPECT_EQ(host.boxes[0].style, 0x2010u);
    EXPECT_TRUE(host.started.empty()) << args;
  }
  const std::regex report(
      "Exception EConvertError in module axsetup\\.exe at [0-9A-F]{8,16}\\.\r\n"
      "'12a' is not a valid integer value\\.\r\n");
  EXPECT_TRUE(std::regex_match(host.boxes[0].text, report)) << host.boxes[0].text;
}

TEST(FailureReport, AddsAFullStopOnlyWhereMissing) {
  struct Case {
    std::string message, expectedTail;
  };
  const Case cases[] = {{"bad", "bad.\r\n"}, {"done.", "done.\r\n"}, {"", "\r\n"}};
  for (const Case& c : cases) {
    const std::string text = FormatFailureReport({"EConvertError", c.message, 0x401000}, "x.exe");
    const std::string head =
        sizeof(std::uintptr_t) == 4
            ? "Exception EConvertError in module x.exe at 00401000.\r\n"
            : "Exception EConvertError in module x.exe at 0000000000401000.\r\n";
    EXPECT_EQ(text, head + c.expectedTail) << c.message;
  }
}

TEST_F(DriverTest, UninstallWinsOverRegistration) {
  for (const char* args : {"/R /UC:\\Other", "/UC:\\Other /R", "/K /U C:\\Other"}) {
    host.boxes.clear();
    EXPECT_EQ(Run(args), kExitDeclined);  // the box answers No
    ASSERT_EQ(host.boxes.size(), 1u) << args;
    EXPECT_EQ(host.boxes[0].caption, "卸载提示") << args;
    EXPECT_EQ(host.boxes[0].text, "是否卸载 C:\\Other 中的所有内容？") << args;
    EXPECT_TRUE(host.started.empty()) << args;
  }
}

TEST_F(DriverTest, RegistrationModesUnregisterFirst) {
  host.runTimes["C:\\WINDOWS\\SYSTEM\\RegSvr32.exe"] = 3000;
  for (const char* args : {"/K /R", "/R /K"}) {
    host.Elapse(60000);  // the previous run's programs end
    host.started.clear();
    host.log.clear();
    const auto before = host.clockMs;
    EXPECT_EQ(Run(args), 0);
    ASSERT_EQ(host.started.size(), 2u) << args;
    const std::string unregister = host.started[0].commandLine;
    const std::string reg = host.started[1].commandLine;
    EXPECT_NE(unregister.find(" /u /s "), std::string::npos) << args;
    EXPECT_NE(reg.find("\" /s \""), std::string::npos) << args;
    // The unregistration has ended when the registration starts; that one is not waited for.
    EXPECT_EQ(host.log, (std::vector<std::string>{"Start " + unregister, "End " + unregister,
                                                  "Start " + reg}))
        << args;
    EXPECT_EQ(host.clockMs - before, 3000u) << args;
    EXPECT_EQ(host.started[0].waitMs, kUnregisterWaitMs) << args;
  }
  for (const char* args : {"/K", "/R"}) {
    host.Elapse(60000);
    host.started.clear();
    const auto before = host.clockMs;
    Run(args);
    ASSERT_EQ(host.started.size(), 1u) << args;
    EXPECT_EQ(host.clockMs, before) << args;  // alone, nothing waits
  }
}

}  // namespace
}  // namespace axsetup
