/*
 * Tests the platform layer from the outside: sends, timers and message boxes started on other
 * threads must be handled on the UI thread, and profile storage, folder lookup, temporary files
 * and library loading must give defined results for missing or odd input. The dispatcher tests
 * register the test thread as the UI thread. They start work, let it be served inside WaitUntil,
 * and then read what CountingWindow or the recorder saw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "platform/dispatcher.h"
#include "platform/library.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/fresh_home.h"
#include "support/message_recorder.h"

namespace {

using platform::UiDispatcher;

class CountingWindow : public platform::Window {
 public:
  intptr_t OnMessage(uint32_t msg, uintptr_t w, intptr_t l) override {
    last_thread = std::this_thread::get_id();
    ++messages;
    // The reply depends on both arguments, so a sender can tell that it got the answer to its own
    // call: message 7 with l = 3 returns 10.
    return static_cast<intptr_t>(msg) + l;
  }
  void OnTimer(uint32_t id) override {
    timer_thread = std::this_thread::get_id();
    ++timers;
    last_timer = id;
  }
  std::atomic<int> messages{0}, timers{0};
  std::atomic<uint32_t> last_timer{0};
  std::thread::id last_thread, timer_thread;
};

// The test's own thread plays the UI thread.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { UiDispatcher::Instance().SetUiThread(); }
};

TEST_F(DispatcherTest, SendFromWorkerRunsOnUiThreadWhileUiWaitsForWorker) {
  CountingWindow w;
  std::atomic<bool> finished{false};
  intptr_t result = 0;
  std::thread worker([&] {
    // The result is overwritten on each pass, so what remains belongs to the last send, i = 49.
    for (int i = 0; i < 50; ++i) result = w.SendMessage(platform::WM_USER + 1, 0, i);
    finished = true;
  });
  // A UI-thread wait for the worker serves its sends: no deadlock.
  ASSERT_TRUE(UiDispatcher::Instance().WaitUntil([&] { return finished.load(); }, 10000));
  // Seeing the flag does not mean that the thread has ended; the join must come before the locals
  // it captured go away.
  worker.join();
  EXPECT_EQ(w.messages, 50);
  EXPECT_EQ(result, static_cast<intptr_t>(platform::WM_USER + 1 + 49));
  EXPECT_EQ(w.last_thread, std::this_thread::get_id());
}

TEST_F(DispatcherTest, SendOnUiThreadIsDirect) {
  CountingWindow w;
  EXPECT_EQ(w.SendMessage(7, 0, 3), 10);
  EXPECT_EQ(w.messages, 1);
}

TEST_F(DispatcherTest, TimerSetTwiceBeforeFiringFiresOnce) {
  CountingWindow w;
  w.SetTimer(5, 20);
  w.SetTimer(5, 1);
  // Sets the same id from a thread that is gone before the timer fires; the firing is still
  // expected on the UI thread.
  std::thread([&] { w.SetTimer(5, 1); }).join();
  UiDispatcher::Instance().WaitUntil([&] { return w.timers.load() > 0; }, 2000);
  // Give a second firing every chance to show up.
  UiDispatcher::Instance().WaitUntil([] { return false; }, 80);
  // Three calls for id 5 leave one pending timer, so one firing is expected, not three.
  EXPECT_EQ(w.timers, 1);
  EXPECT_EQ(w.last_timer, 5u);
  EXPECT_EQ(w.timer_thread, std::this_thread::get_id());
  // Once fired, it can be set again.
  w.SetTimer(5, 1);
  UiDispatcher::Instance().WaitUntil([&] { return w.timers.load() > 1; }, 2000);
  EXPECT_EQ(w.timers, 2);
}

TEST_F(DispatcherTest, KilledAndDestroyedWindowsGetNoTimer) {
  CountingWindow w;
  w.SetTimer(1, 5);
  // Killed before the first wait, so the timer has had no wait in which to be delivered.
  w.KillTimer(1);
  {
    CountingWindow gone;
    gone.SetTimer(2, 1);
  }  // destroyed before firing: must not be called
  // The predicate never holds, so the wait runs its full time and gives a stray timer room to
  // appear.
  UiDispatcher::Instance().WaitUntil([] { return false; }, 60);
  EXPECT_EQ(w.timers, 0);
}

TEST_F(DispatcherTest, MessageBoxFromWorkerIsShownOnUiThreadAndRecorded) {
  testing_support::MessageRecorder rec;
  rec.Script({platform::Answer::No});
  std::atomic<bool> done{false};
  // Starts with a value other than the scripted one, so No at the end proves that the scripted
  // answer reached the worker.
  platform::Answer answer = platform::Answer::Ok;
  std::thread worker([&] {
    answer = platform::MessageBox(nullptr, "Текст", "Подтверждение", platform::Icon::Question,
                                  platform::Buttons::YesNo);
    done = true;
  });
  ASSERT_TRUE(UiDispatcher::Instance().WaitUntil([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(answer, platform::Answer::No);
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].title, "Подтверждение");
  EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Question);
}

TEST(Profile, MemoryProfileKeepsKindsApart) {
  platform::MemoryProfile p;
  // Nothing is stored yet, so the caller's default comes back.
  EXPECT_EQ(p.GetInt("Settings\\CommPort", "Baud", 9600), 9600);
  p.WriteInt("Settings\\CommPort", "Baud", 19200);
  p.WriteString("Settings\\CommPort", "Name", "COM1");
  p.WriteBinary("Settings\\Screen\\Main", "Position", {1, 2, 3});
  EXPECT_EQ(p.GetInt("Settings\\CommPort", "Baud", 0), 19200);
  EXPECT_EQ(p.GetString("Settings\\CommPort", "Name", ""), "COM1");
  EXPECT_EQ(p.GetInt("Settings\\CommPort", "Name", -1), -1);  // a string is no int
  std::vector<uint8_t> b;
  EXPECT_TRUE(p.GetBinary("Settings\\Screen\\Main", "Position", b));
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 2, 3}));
  // An unknown section is reported through the return value; the content of b is not checked after
  // that.
  EXPECT_FALSE(p.GetBinary("Settings\\Screen\\Other", "Position", b));
}

TEST(System, FoldersAndClock) {
  EXPECT_FALSE(platform::ProgramFolder().empty());
  // Folders come without a trailing separator, which lets callers append "/" and a name.
  EXPECT_NE(platform::ProgramFolder().back(), '/');
  EXPECT_NE(platform::TempFolder().back(), '/');
  auto t = platform::Now();
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LT(t.millisecond, 1000);
}

TEST(System, FileDialogsStartInTheLastFolderElseTheDocumentsElseTheHome) {
  testing_support::FreshHome home;
  const std::string gone = home.path() + "/gone";
  const std::string file = home.path() + "/file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const struct {
    std::string last, start;
  } cases[] = {
      {home.path() + "/", home.path()},  // a folder that exists, without its trailing separator
      {"", home.Documents()},
      {gone, home.Documents()},  // a remembered folder that went
      {file, home.Documents()},  // not a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    // Only an existing folder is taken as it is; an empty, vanished or non-folder value falls back
    // to the documents folder.
    EXPECT_EQ(platform::StartFolder(c.last), c.start);
  }
  // An installed hook names the documents folder.
  platform::SetDocumentsFolderHook([&] { return home.path() + "/Docs/"; });
  EXPECT_EQ(platform::DocumentsFolder(), home.path() + "/Docs");
  EXPECT_EQ(platform::StartFolder(""), home.path());  // it does not exist: the home
  // The hook refers to the local home object, so it must be removed before the test ends.
  platform::SetDocumentsFolderHook({});
  EXPECT_EQ(platform::DocumentsFolder(), home.Documents());
  // rmdir needs an empty folder. With the documents folder gone, the home is the last choice left.
  ASSERT_EQ(rmdir(home.Documents().c_str()), 0);
  EXPECT_EQ(platform::StartFolder(gone), home.path());

  EXPECT_EQ(platform::FolderOfPath("/a/b/c.htm"), "/a/b");
  // The root keeps its slash, while a bare file name has no folder and gives an empty string.
  EXPECT_EQ(platform::FolderOfPath("/c.htm"), "/");
  EXPECT_EQ(platform::FolderOfPath("c.htm"), "");
}

TEST(System, TempFilesAreUniqueStayInTheTempFolderAndGoWithTheirObject) {
  auto a = platform::TempFile::Create("report", ".htm");
  auto b = platform::TempFile::Create("report", ".htm");
  // A prefix with separators and ".." must not lead out of the temp folder.
  auto c = platform::TempFile::Create("../x/", ".htm");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a->Path(), b->Path());
  const std::string folder = platform::TempFolder() + "/";
  for (const auto* f : {a.get(), b.get(), c.get()}) {
    // rfind from position 0 is a starts-with test; the find after it rejects any further
    // separator, so the file lies directly in the folder.
    EXPECT_EQ(f->Path().rfind(folder, 0), 0u) << f->Path();
    EXPECT_EQ(f->Path().find('/', folder.size()), std::string::npos) << f->Path();
    EXPECT_EQ(f->Path().substr(f->Path().size() - 4), ".htm");
    EXPECT_EQ(access(f->Path().c_str(), F_OK), 0);
  }
  // The path is copied because reset destroys the object that holds it, and the file must vanish
  // with that object.
  const std::string path = a->Path();
  a.reset();
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(LibraryLoading, MissingLibraryReportsError) {
  platform::Library lib;
  EXPECT_FALSE(lib.Open("/nonexistent/libnothing.so"));
  EXPECT_FALSE(lib.Error().empty());
  // After a failed Open a symbol lookup gives null.
  EXPECT_EQ(lib.Symbol("x"), nullptr);
}

}  // namespace
