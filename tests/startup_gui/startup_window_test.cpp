/*
 * Tests startup_main, the start window's dialog loop, by driving it with a ScriptedKit that feeds
 * button ids, picker answers and typed text, and records the boxes, field texts and driver starts.
 * Each test starts from a fixture that holds an installation folder with an executable driver, two
 * folders to choose, and a not-yet-existing remembered-folder file. It then checks what the window
 * showed and started, and what it left in that file. Cases span first start, reading back the
 * remembered folder, browsing and typing folders and list files, screen and installation checks,
 * unusable remembered files and the choice among driver places.
 */
#include "03_startup_gui/startup_window.h"
#include "03_startup_gui/driver_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/startup_gui/scripted_kit.h"
#include "tests/support/temp_dir.h"

namespace corvanta::startup {
namespace {

namespace fs = std::filesystem;
using corvanta::testing::read_file;
using corvanta::testing::TempDir;
using corvanta::testing::write_file;
using testing::ScriptedKit;

// Box titles are compared as exact strings, so any change to the window's wording must be made
// here too.
const std::string kNoFolderTitle = "Directory not specified";
const std::string kNoListTitle = "File not specified";
const std::string kAccessTitle = "Error accessing Programs directory";
const std::string kWriteTitle = "Error writing to file in Programs directory";
const std::string kScreenTitle = "Wuvo : Screen resolution less than 800 x 600";
const std::string kInstallTitle = "Corvanta program folder not found";

class StartupWindowTest : public ::testing::Test {
 protected:
  // Only the installation, the two data folders and the executable driver are made. The config
  // folder is left absent, so every test that does not call remember() starts as a first start.
  StartupWindowTest() {
    fs::create_directory(install_);
    fs::create_directory(data_);
    fs::create_directory(other_);
    fs::create_directory(install_ / "bin");
    write_file(driver_, "#!/bin/sh\n");
    fs::permissions(driver_, fs::perms::owner_all);
  }

  // Passes the installation folder, the remembered file and a single driver place, the fixture's
  // driver.
  int run(ScriptedKit& kit) { return startup_main(kit, {install_.string(), remembered_, {driver_}}); }
  std::string remembered() const { return read_file(remembered_); }
  // The parent folders are created here by the test, not by the window, so their mode is whatever
  // the default gives.
  void remember(const std::string& text) {
    fs::create_directories(remembered_.parent_path());
    write_file(remembered_, text);
  }

  // tmp_ must stay first, because the paths below are initialised from it in declaration order.
  TempDir tmp_;
  fs::path install_ = tmp_.path() / "install";
  fs::path data_ = tmp_.path() / "data";
  fs::path other_ = tmp_.path() / "other";
  fs::path remembered_ = tmp_.path() / "config" / "corvanta" / "CorvantaStartHere.txt";
  std::string driver_ = (install_ / "bin" / "corvanta100").string();
  // Folders are shown with exactly one trailing slash, so these are the forms expected in fields
  // and starts.
  std::string data_dir_ = data_.string() + "/";
  std::string other_dir_ = other_.string() + "/";
};

TEST_F(StartupWindowTest, FirstStartCreatesTheFileAndAsksForAChoiceFirst) {
  ScriptedKit kit;
  // Each Continue with nothing chosen shows its own box and keeps the loop going until Quit. That
  // is why two boxes are expected and no start.
  kit.buttons = {kInteractiveContinue, kBatchContinue, kQuit};
  EXPECT_EQ(run(kit), 0);

  // On first start the remembered file is created holding just an empty line.
  EXPECT_EQ(remembered(), "\n");
  // The created config folder must be readable, writable and searchable by its owner only (mode
  // 0700).
  struct stat st{};
  ASSERT_EQ(stat(remembered_.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Empty fields: nothing is chosen yet.
  EXPECT_EQ(kit.fields[kWorkDirField], "");
  EXPECT_EQ(kit.fields[kListFileField], "");
  ASSERT_EQ(kit.boxes.size(), 2u);
  EXPECT_EQ(kit.boxes[0].title, kNoFolderTitle);
  EXPECT_EQ(kit.boxes[0].message, "Define your working directory first.");
  EXPECT_EQ(kit.boxes[1].title, kNoListTitle);
  EXPECT_EQ(kit.boxes[1].message, "Define your file containing the list of Scan and Parameter files first.");
  EXPECT_EQ(kit.boxes[1].icon, BoxIcon::Exclamation);
  EXPECT_TRUE(kit.starts.empty());
  EXPECT_TRUE(kit.closed);
}

// Only the first line counts. Trailing slashes collapse to one, and a "\r\n" ending is accepted. A
// missing folder, an empty line or a lone "/" show blank fields, so the root folder is never
// offered.
TEST_F(StartupWindowTest, RememberedFolderIsReadBackWithOneSlashOrBlankWhenGone) {
  const std::string gone = (tmp_.path() / "gone").string();
  struct Case {
    const char* what;
    std::string file;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"several trailing slashes", data_.string() + "///\n", data_dir_},
      {"no slash and no line end", data_.string(), data_dir_},
      {"line ended on Windows", data_dir_ + "\r\n", data_dir_},
      {"later lines ignored", data_dir_ + "\n" + other_dir_ + "\n", data_dir_},
      {"folder gone", gone + "/\n", ""},
      {"an empty line", "\n", ""},
      {"a lone slash", "/\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remember(c.file);
    ScriptedKit kit;
    kit.buttons = {kInteractiveContinue};
    run(kit);
    EXPECT_EQ(kit.fields[kWorkDirField], c.shown);
    // The list field starts out showing the same folder as the working folder field.
    EXPECT_EQ(kit.fields[kListFileField], c.shown);
    if (c.shown.empty()) {
      EXPECT_EQ(kit.box_titles(), std::vector<std::string>{kNoFolderTitle});
      EXPECT_TRUE(kit.starts.empty());
    } else {
      EXPECT_TRUE(kit.boxes.empty());
      // An interactive start carries the folder, no list name, and the first driver place that
      // exists.
      EXPECT_EQ(kit.starts, (std::vector<DriverStart>{{c.shown, std::nullopt, driver_}}));
    }
  }
}

// Cancelling the picker still rewrites the file, here in normalised form: "data///" becomes
// "data/\n". The picker opens at the folder currently shown.
TEST_F(StartupWindowTest, InteractiveBrowseRewritesTheFileEvenAfterCancel) {
  remember(data_.string() + "///\n");
  ScriptedKit cancelled;
  cancelled.buttons = {kInteractiveBrowse};
  cancelled.folder_answers = {std::nullopt};
  run(cancelled);
  EXPECT_EQ(cancelled.folder_picker_starts, std::vector<std::string>{data_dir_});
  EXPECT_EQ(cancelled.fields[kWorkDirField], data_dir_);
  EXPECT_EQ(remembered(), data_dir_ + "\n");

  ScriptedKit chosen;
  chosen.buttons = {kInteractiveBrowse, kInteractiveContinue};
  chosen.folder_answers = {other_.string()};
  run(chosen);
  EXPECT_EQ(chosen.fields[kWorkDirField], other_dir_);
  // After a folder is chosen, focus moves to the matching Continue button.
  EXPECT_EQ(chosen.focus, kInteractiveContinue);
  EXPECT_EQ(remembered(), other_dir_ + "\n");
  EXPECT_TRUE(chosen.boxes.empty());
  EXPECT_EQ(chosen.starts, (std::vector<DriverStart>{{other_dir_, std::nullopt, driver_}}));
}

// The file picker opens at the shown folder. The chosen path fills the list field whole, but only
// its folder is remembered. The start splits it into folder and bare list name, and shell
// characters pass through unchanged.
TEST_F(StartupWindowTest, BatchBrowseRemembersTheListFolderAndPassesNamesUnchanged) {
  const fs::path odd = tmp_.path() / "odd & \"q\" %x% ^ $(touch PWNED) `id`; x 'y' ";
  fs::create_directory(odd);
  const std::string odd_dir = odd.string() + "/";
  const std::string list = "-jobs \"a\" & b %c% ^d $(x) ;.lst";
  remember(data_dir_ + "\n");
  write_file(odd_dir + list, "");

  ScriptedKit batch;
  batch.buttons = {kBatchBrowse, kBatchContinue};
  batch.file_answers = {odd_dir + list};
  run(batch);
  EXPECT_EQ(batch.file_picker_starts, std::vector<std::string>{data_dir_});
  EXPECT_EQ(batch.fields[kListFileField], odd_dir + list);
  EXPECT_EQ(batch.focus, kBatchContinue);
  EXPECT_EQ(remembered(), odd_dir + "\n");
  EXPECT_EQ(batch.starts, (std::vector<DriverStart>{{odd_dir, list, driver_}}));

  // The next start shows the list folder in both fields; Cancel in the file
  // picker leaves the folder alone, and Continue then asks for the file.
  ScriptedKit next;
  next.buttons = {kBatchBrowse, kBatchContinue};
  next.file_answers = {std::nullopt};
  run(next);
  // The remembered list folder now shows in both fields. After Cancel, Continue meets a folder in
  // the list field and asks for a file.
  EXPECT_EQ(next.fields[kWorkDirField], odd_dir);
  EXPECT_EQ(next.fields[kListFileField], odd_dir);
  EXPECT_EQ(next.box_titles(), std::vector<std::string>{kNoListTitle});
  EXPECT_TRUE(next.starts.empty());
  EXPECT_EQ(remembered(), odd_dir + "\n");
}

// Either dimension below 800 x 600 warns, and the limit itself passes. A missing installation
// shows a Stop box and ends the run before the remembered file or any button is read.
TEST_F(StartupWindowTest, ScreenSizeAndInstallationFolderChecks) {
  struct Case {
    const char* what;
    ScreenSize screen;
    bool installed;
    std::vector<std::string> boxes;
  };
  const std::vector<Case> cases{
      {"exactly 800 x 600", {800, 600}, true, {}},
      {"one pixel too narrow", {799, 600}, true, {kScreenTitle}},
      {"one pixel too low", {800, 599}, true, {kScreenTitle}},
      {"not installed", {1024, 768}, false, {kInstallTitle}},
      {"small and not installed", {640, 480}, false, {kScreenTitle, kInstallTitle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the whole config tree lets the existence check below show whether this run created
    // the remembered file.
    fs::remove_all(remembered_.parent_path().parent_path());
    if (!c.installed) fs::remove_all(install_);
    ScriptedKit kit;
    kit.screen = c.screen;
    EXPECT_EQ(run(kit), 0);
    EXPECT_EQ(kit.box_titles(), c.boxes);
    EXPECT_TRUE(kit.closed);
    // Without the installation the window ends before the remembered file
    // and the dialog loop.
    EXPECT_EQ(fs::exists(remembered_), c.installed);
    // With an empty script, the single read returns kDialogClosed and ends the loop.
    EXPECT_EQ(kit.buttons_read, c.installed ? 1 : 0);
    // The installation is restored so that the next case starts from the same state.
    fs::create_directories(install_);
  }

  ScriptedKit small;
  small.screen = {799, 599};
  run(small);
  EXPECT_EQ(small.boxes[0].icon, BoxIcon::Exclamation);
  EXPECT_EQ(small.boxes[0].message,
            "Designed for 800 x 600 screen or better.\nYour screen is less than this.\n"
            "Continuing, but you may have problems getting to some fields.");

  fs::remove_all(install_);
  ScriptedKit missing;
  run(missing);
  EXPECT_EQ(missing.boxes[0].icon, BoxIcon::Stop);
  EXPECT_EQ(missing.boxes[0].message,
            "Cannot find the directory \"" + install_.string() + "\".\nHave you installed the Corvanta setup?");
}

// A folder in the file's place, an empty file, and a file where its folder should be all give one
// access warning at start. Then every browse gives its own write warning, worded for interactive
// or batch mode.
TEST_F(StartupWindowTest, UnusableRememberedFileWarnsAndEveryBrowseWarnsAgain) {
  const std::string file = remembered_.string();
  const std::string access =
      "WARNING ONLY (this will not stop Corvanta from running) -\n\nUnable to get read &/or write access to file\n" +
      file + "\n\nYou need write access to this file if you want the last-used\n"
             "working directory to be remembered for the next run.";
  const std::string interactive =
      "WARNING ONLY (this will not stop Corvanta from running in INTERACTIVE) -\n\n"
      "Unable to get write access to file\n" +
      file + "\n\nYou need write access to this file if you want the last-used\n"
             "working directory to be remembered for the next run.";
  const std::string batch =
      "WARNING ONLY (this will not stop Corvanta from running in BATCH) -\n\n"
      "Unable to get write access to file\n" +
      file + "\n\nYou need write access to this file if you want the last-used\n"
             "LST file directory to be remembered for the next run.";

  struct Case {
    const char* what;
    void (*make)(const fs::path& file);
  };
  const std::vector<Case> cases{
      {"a folder in its place", [](const fs::path& f) { fs::create_directories(f); }},
      {"an empty file", [](const fs::path& f) {
         fs::create_directories(f.parent_path());
         write_file(f, "");
       }},
      {"its folder is a file", [](const fs::path& f) {
         fs::create_directories(f.parent_path().parent_path());
         write_file(f.parent_path(), "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(remembered_.parent_path().parent_path());
    c.make(remembered_);
    ScriptedKit kit;
    // The answers are consumed in order: interactive browse takes data_, batch browse takes
    // jobs.lst, interactive browse takes other_, and Continue starts in other_.
    kit.buttons = {kInteractiveBrowse, kBatchBrowse, kInteractiveBrowse, kInteractiveContinue};
    kit.folder_answers = {data_.string(), other_.string()};
    kit.file_answers = {data_dir_ + "jobs.lst"};
    run(kit);
    ASSERT_EQ(kit.box_titles(),
              (std::vector<std::string>{kAccessTitle, kWriteTitle, kWriteTitle, kWriteTitle}));
    EXPECT_EQ(kit.boxes[0].message, access);
    EXPECT_EQ(kit.boxes[1].message, interactive);
    EXPECT_EQ(kit.boxes[2].message, batch);
    EXPECT_EQ(kit.boxes[3].message, interactive);
    // Not remembering does not stop a run, and nothing is written.
    EXPECT_EQ(kit.starts, (std::vector<DriverStart>{{other_dir_, std::nullopt, driver_}}));
    // Only the empty-file case leaves a regular file, and it must still be empty.
    if (fs::is_regular_file(remembered_)) {
      EXPECT_EQ(fs::file_size(remembered_), 0u);
    }
  }
}

TEST_F(StartupWindowTest, FailedRewriteIsReportedAndAFolderWithALineEndIsNotKept) {
  remember(data_dir_ + "\n");
  ScriptedKit lost;
  lost.buttons = {kInteractiveBrowse};
  lost.folder_answers = {other_.string()};
  // The file is replaced by a folder while the picker is open, after the start-up checks passed.
  // Only the later rewrite can fail, and exactly one write box is expected.
  lost.while_picking = [this] {
    fs::remove(remembered_);
    fs::create_directory(remembered_);
  };
  run(lost);
  EXPECT_EQ(lost.box_titles(), std::vector<std::string>{kWriteTitle});
  // Removes the empty folder left in the file's place so the next part can write the file again.
  fs::remove(remembered_);

  // The file keeps one line: a name holding a line end is not remembered.
  const fs::path two_lines = tmp_.path() / "two\nlines";
  fs::create_directory(two_lines);
  remember(data_dir_ + "\n");
  ScriptedKit odd;
  odd.buttons = {kInteractiveBrowse, kInteractiveContinue};
  odd.folder_answers = {two_lines.string()};
  run(odd);
  EXPECT_EQ(remembered(), "\n");
  EXPECT_TRUE(odd.boxes.empty());
  EXPECT_EQ(odd.starts, (std::vector<DriverStart>{{two_lines.string() + "/", std::nullopt, driver_}}));
}

// Started from a build tree, the window starts the driver of that tree before
// the installed one; with none to be found it names every place it looked and
// stays open.
TEST_F(StartupWindowTest, DriverOfTheSameBuildFirstAndEveryPlaceNamedWhenNone) {
  const fs::path tree = tmp_.path() / "build";
  fs::create_directories(tree / "03_startup_gui");
  fs::create_directories(tree / "driver");
  const std::string beside = (tree / "03_startup_gui" / "corvanta100").string();
  const std::string built = (tree / "driver" / "corvanta100").string();
  const std::vector<std::string> places =
      driver_places((tree / "03_startup_gui" / "corvantastart_x64").string(), driver_);
  ASSERT_EQ(places, (std::vector<std::string>{beside, built, driver_}));
  // Marks a place as a usable driver: a script with the owner's execute bit.
  const auto make = [](const std::string& file) {
    write_file(file, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
  };
  remember(data_dir_ + "\n");
  const auto run_with = [&](ScriptedKit& kit) {
    return startup_main(kit, {install_.string(), remembered_, places});
  };

  // With the fixture's driver removed, none of the three places holds a driver.
  fs::remove(driver_);
  write_file(data_dir_ + "jobs.lst", "");
  ScriptedKit none;
  // Both Continues, interactive and batch, report every place searched in order, and the window
  // stays open. That is why all four buttons are read and the run still returns 0.
  none.buttons = {kInteractiveContinue, kBatchBrowse, kBatchContinue, kQuit};
  none.file_answers = {data_dir_ + "jobs.lst"};
  EXPECT_EQ(run_with(none), 0);
  ASSERT_EQ(none.box_titles(),
            (std::vector<std::string>{"Corvanta100 not found", "Corvanta100 not found"}));
  EXPECT_EQ(none.boxes[0].icon, BoxIcon::Stop);
  EXPECT_EQ(none.boxes[0].message, "Cannot find the console driver. Looked for:\n" + beside + "\n" +
                                       built + "\n" + driver_);
  EXPECT_EQ(none.boxes[1].message, none.boxes[0].message);
  EXPECT_TRUE(none.starts.empty());
  EXPECT_EQ(none.buttons_read, 4);
  EXPECT_TRUE(none.closed);

  struct Case {
    const char* what;
    std::vector<std::string> present;
    std::string started;
  };
  // The earliest existing place in the order from driver_places wins.
  const std::vector<Case> cases{
      {"installed only", {driver_}, driver_},
      {"build tree and installed", {built, driver_}, built},
      {"beside, build tree and installed", {beside, built, driver_}, beside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every place is cleared first, so only the listed ones exist for this case.
    for (const std::string& p : places) fs::remove(p);
    for (const std::string& p : c.present) make(p);
    ScriptedKit kit;
    kit.buttons = {kInteractiveContinue};
    run_with(kit);
    EXPECT_TRUE(kit.boxes.empty());
    EXPECT_EQ(kit.starts, (std::vector<DriverStart>{{data_dir_, std::nullopt, c.started}}));
  }
}

// Cancel in a picker while nothing is chosen leaves the fields empty.
TEST_F(StartupWindowTest, CancelWithNothingChosenLeavesTheFieldsEmpty) {
  ScriptedKit kit;
  kit.buttons = {kInteractiveBrowse, kBatchBrowse, kInteractiveContinue};
  kit.folder_answers = {std::nullopt};
  kit.file_answers = {std::nullopt};
  run(kit);
  // With nothing chosen, the picker opens at an empty start folder. Cancel then keeps the fields
  // empty and rewrites the file as an empty line.
  EXPECT_EQ(kit.folder_picker_starts, std::vector<std::string>{""});
  EXPECT_EQ(kit.fields[kWorkDirField], "");
  EXPECT_EQ(kit.fields[kListFileField], "");
  EXPECT_EQ(kit.box_titles(), std::vector<std::string>{kNoFolderTitle});
  EXPECT_EQ(remembered(), "\n");
}

// A path typed into a field is taken by its Continue when it exists (a
// folder, or a list file), remembered like a browsed one, and refused with a
// box naming it when it does not; an emptied field chooses nothing.
TEST_F(StartupWindowTest, TypedPathsAreTakenWhenTheyExist) {
  // A relative folder typed in a field is resolved against the process's current folder. The case
  // below expects "other" to become here + "other/".
  const std::string here = fs::current_path().string() + "/";
  const std::string list = data_dir_ + "jobs.lst";
  const std::string missing = (tmp_.path() / "missing").string();
  const std::string folder_box = "Directory not found";
  const std::string file_box = "File not found";
  struct Case {
    const char* what;
    int field;
    std::string typed;
    std::vector<std::string> boxes;
    std::string box_message;  // of the first box, when it is not one of the "not specified"
    std::vector<DriverStart> starts;
    std::string remembered;  // the file afterwards
  };
  const std::vector<Case> cases{
      {"a folder", kWorkDirField, other_.string(), {}, "", {{other_dir_, std::nullopt, driver_}},
       other_dir_ + "\n"},
      {"a folder with slashes", kWorkDirField, other_dir_ + "//", {}, "",
       {{other_dir_, std::nullopt, driver_}}, other_dir_ + "\n"},
      {"a relative folder", kWorkDirField, "other", {}, "",
       {{here + "other/", std::nullopt, driver_}}, here + "other/\n"},
      {"a missing folder", kWorkDirField, missing, {folder_box},
       "Cannot find the directory \"" + missing + "/\".\n"
       "Browse for your working directory, or type the path of an existing one.",
       {}, data_dir_ + "\n"},
      {"a file for a folder", kWorkDirField, list, {folder_box}, "", {}, data_dir_ + "\n"},
      {"an emptied folder field", kWorkDirField, "", {kNoFolderTitle}, "", {}, data_dir_ + "\n"},
      {"only slashes", kWorkDirField, "//", {kNoFolderTitle}, "", {}, data_dir_ + "\n"},
      {"a list file", kListFileField, other_dir_ + "jobs.lst", {}, "",
       {{other_dir_, "jobs.lst", driver_}}, other_dir_ + "\n"},
      {"a list file in the list folder", kListFileField, list, {}, "",
       {{data_dir_, "jobs.lst", driver_}}, data_dir_ + "\n"},
      {"a missing list file", kListFileField, data_dir_ + "nosuch.lst", {file_box},
       "Cannot find the file \"" + data_dir_ + "nosuch.lst\".\n"
       "Browse for the LIST file, or type the path of an existing one.",
       {}, data_dir_ + "\n"},
      {"a folder for a list file", kListFileField, other_.string(), {kNoListTitle}, "", {},
       data_dir_ + "\n"},
      {"an emptied list field", kListFileField, "", {kNoListTitle}, "", {}, data_dir_ + "\n"},
  };
  write_file(list, "");
  write_file(other_dir_ + "jobs.lst", "");
  fs::create_directory(here + "other");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remember(data_dir_ + "\n");
    ScriptedKit kit;
    // Each case presses the Continue of its field's mode, with the text typed just before that
    // first button is read.
    const int go = c.field == kWorkDirField ? kInteractiveContinue : kBatchContinue;
    kit.buttons = {go};
    kit.typing = {{1, c.field, c.typed}};
    run(kit);
    EXPECT_EQ(kit.box_titles(), c.boxes);
    // An empty box_message means the first box's text is not checked, only its title.
    if (!c.box_message.empty() && !kit.boxes.empty()) {
      EXPECT_EQ(kit.boxes[0].message, c.box_message);
      EXPECT_EQ(kit.boxes[0].icon, BoxIcon::Exclamation);
    }
    EXPECT_EQ(kit.starts, c.starts);
    EXPECT_EQ(remembered(), c.remembered);
    // Refused, the window stays for the next button.
    EXPECT_EQ(kit.buttons_read, c.starts.empty() ? 2 : 1);
  }
}

// The group id, a field id and the unknown id 12345 are read and ignored. Quit and kDialogClosed
// both end the loop, so the trailing Continue is never read and four buttons are counted.
TEST_F(StartupWindowTest, QuitOrClosingEndsWithoutStartAndOtherIdsAreIgnored) {
  remember(data_dir_ + "\n");
  for (const int last : {kQuit, kDialogClosed}) {
    ScriptedKit kit;
    kit.buttons = {kInteractiveGroup, kWorkDirField, 12345, last, kInteractiveContinue};
    EXPECT_EQ(run(kit), 0);
    EXPECT_EQ(kit.buttons_read, 4);
    EXPECT_TRUE(kit.boxes.empty());
    EXPECT_TRUE(kit.starts.empty());
    EXPECT_TRUE(kit.closed);
  }
}

}  // namespace
}  // namespace corvanta::startup
