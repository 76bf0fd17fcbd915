/*
 * Runs the start-up dialog as one loop over button presses. It first warns about a small screen,
 * ends at once if the install folder is missing, and loads the remembered folder into both fields.
 * Browse buttons go through wintsetdirectory or wintsetlistfile. Continue buttons check the typed
 * field, look for the driver, and start it, which ends the loop. The locals work_dir, list_dir and
 * list_file carry the choices between presses. When remembering is off, every attempt to rewrite
 * the remembered file shows the warning instead.
 */
#include "03_startup_gui/startup_window.h"

#include <system_error>

#include "03_startup_gui/driver_launcher.h"
#include "03_startup_gui/remembered_folder.h"
#include "03_startup_gui/startup_messages.h"

namespace corvanta::startup {

namespace {

void show(StartupKit& kit, BoxIcon icon, const MessageText& text) {
  kit.message_box(icon, text.title, text.message);
}

// A typed path from the folder the window runs in, when it is relative.
std::string absolute_path(const std::string& typed) {
  // The error_code overload does not throw; on failure the typed text comes back unchanged.
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(typed, ec);
  return ec ? typed : path.string();
}

}  // namespace

void striptrailingbackslash(std::string& text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
}

// "a//" becomes "a/", while "/" and "" both become "", so the root folder cannot be kept as a
// choice.
std::string as_folder(std::string text) {
  striptrailingbackslash(text);
  if (!text.empty()) text += '/';
  return text;
}

void wintsetdirectory(StartupKit& kit, std::string& folder) {
  const auto chosen = kit.select_folder(folder);
  if (chosen) folder = *chosen;
  // Normalized even after Cancel, so "x//" still becomes "x/".
  folder = as_folder(folder);
  if (chosen) kit.put_field(kWorkDirField, folder);
}

void wintsetlistfile(StartupKit& kit, std::string& list_dir, std::string& list_file) {
  // On Cancel the split below runs on list_dir itself: "d/" gives list_dir "d/" and list_file "",
  // and "" leaves both empty. A choice of "/a/b/f.lst" gives "/a/b/" and "f.lst".
  list_file = list_dir;
  const auto chosen = kit.select_list_file(list_file);
  if (chosen) list_file = *chosen;
  const std::size_t cut = list_file.rfind('/');
  if (cut == std::string::npos) {
    list_dir.clear();
  } else {
    list_dir = list_file.substr(0, cut + 1);
    list_file.erase(0, cut + 1);
  }
  if (chosen) kit.put_field(kListFileField, list_dir + list_file);
}

int startup_main(StartupKit& kit, const StartupSettings& settings) {
  std::string work_dir;
  std::string list_dir;
  std::string list_file;
  kit.show_dialog(kInteractiveContinue);

  const ScreenSize screen = kit.screen_size();
  if (screen.width < 800 || screen.height < 600) show(kit, BoxIcon::Exclamation, small_screen_message());

  // Even this early end closes the kit and returns 0.
  if (!kit.folder_exists(settings.install_dir)) {
    show(kit, BoxIcon::Stop, install_folder_missing_message(settings.install_dir));
    kit.close();
    return 0;
  }

  const std::string remembered_name = settings.remembered_file.string();
  const RememberedStart remembered = open_remembered_folder(settings.remembered_file);
  const bool remember_folder = remembered.remember;
  if (remembered.show_access_box) {
    show(kit, BoxIcon::Exclamation, remembered_file_access_message(remembered_name));
  }
  // An empty line, or a lone '/', remembers nothing.
  work_dir = as_folder(remembered.folder);
  // A remembered folder that no longer exists is dropped, so both fields start empty.
  if (!kit.folder_exists(work_dir)) work_dir.clear();

  // The batch picker first opens in the working folder.
  list_dir = work_dir;
  kit.put_field(kWorkDirField, work_dir);
  kit.put_field(kListFileField, list_dir);
  kit.show_dialog(kInteractiveContinue);

  bool finished = false;
  while (!finished) {
    switch (kit.next_button()) {
      case kDialogClosed:
      case kQuit:
        finished = true;
        break;
      case kInteractiveBrowse:
        wintsetdirectory(kit, work_dir);
        // Put even after Cancel, which replaces anything typed over the field with work_dir.
        kit.put_field(kWorkDirField, work_dir);
        kit.show_dialog(kInteractiveContinue);
        // Rewritten even after Cancel; a failed rewrite gets the same box.
        if (!remember_folder || !rewrite_remembered_folder(settings.remembered_file, work_dir)) {
          show(kit, BoxIcon::Exclamation, interactive_remember_message(remembered_name));
        }
        break;
      case kBatchBrowse:
        list_file.clear();
        wintsetlistfile(kit, list_dir, list_file);
        // After Cancel list_file is empty, so the field shows list_dir alone.
        kit.put_field(kListFileField, list_dir + list_file);
        kit.show_dialog(kBatchContinue);
        // The list folder goes into the same remembered file, so the next start opens on it as the
        // working folder.
        if (!remember_folder || !rewrite_remembered_folder(settings.remembered_file, list_dir)) {
          show(kit, BoxIcon::Exclamation, batch_remember_message(remembered_name));
        }
        break;
      case kInteractiveContinue: {
        // The field holds the folder browsed for, or one typed over it.
        const std::string typed = kit.field_text(kWorkDirField);
        // Typed text that is empty or only slashes counts as no folder; otherwise a relative path
        // is resolved from the current folder, e.g. "scans" from "/home/u" gives "/home/u/scans/".
        const std::string folder = as_folder(typed).empty() ? "" : as_folder(absolute_path(typed));
        if (folder.empty()) {
          show(kit, BoxIcon::Exclamation, no_folder_message());
        } else if (!kit.folder_exists(folder)) {
          show(kit, BoxIcon::Exclamation, folder_not_found_message(folder));
        } else if (const auto driver = find_driver(settings.driver_places)) {
          // Continuing with the unchanged folder leaves the remembered file alone.
          if (folder != work_dir) {
            work_dir = folder;
            kit.put_field(kWorkDirField, work_dir);
            if (!remember_folder || !rewrite_remembered_folder(settings.remembered_file, work_dir)) {
              show(kit, BoxIcon::Exclamation, interactive_remember_message(remembered_name));
            }
          }
          kit.start_driver({work_dir, std::nullopt, *driver});
          finished = true;
        } else {
          show(kit, BoxIcon::Stop, driver_missing_message(settings.driver_places));
        }
        break;
      }
      case kBatchContinue: {
        const std::string typed = kit.field_text(kListFileField);
        const std::string path = typed.empty() ? "" : absolute_path(typed);
        // A path naming an existing folder rather than a file is reported as no file given, e.g.
        // "/data".
        if (path.empty() || (!kit.file_exists(path) && kit.folder_exists(path))) {
          show(kit, BoxIcon::Exclamation, no_list_file_message());
        } else if (!kit.file_exists(path)) {
          show(kit, BoxIcon::Exclamation, list_file_not_found_message(path));
        } else if (const auto driver = find_driver(settings.driver_places)) {
          // If absolute_path failed and the text has no '/', cut is npos and cut + 1 wraps to 0,
          // so dir is "" and list_file is the whole text.
          const std::size_t cut = path.rfind('/');
          const std::string dir = path.substr(0, cut + 1);
          list_file = path.substr(cut + 1);
          if (dir != list_dir) {
            list_dir = dir;
            if (!remember_folder || !rewrite_remembered_folder(settings.remembered_file, list_dir)) {
              show(kit, BoxIcon::Exclamation, batch_remember_message(remembered_name));
            }
          }
          // A batch run starts in the list file's folder, with the bare file name as its argument.
          kit.start_driver({list_dir, list_file, *driver});
          finished = true;
        } else {
          show(kit, BoxIcon::Stop, driver_missing_message(settings.driver_places));
        }
        break;
      }
      default:
        break;
    }
  }
  // Reached after Quit, a closed dialog, or a started driver.
  kit.close();
  return 0;
}

}  // namespace corvanta::startup
