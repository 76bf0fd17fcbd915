// How the engine's idle threads wait for the next parallel loop. By default
// the OpenMP runtime lets them spin for milliseconds before they sleep: on a
// machine whose processors other programs keep busy, the spinning threads
// take the processors from the working ones, and a run with many threads
// becomes slower than one with a single thread. A short spin (well under a
// millisecond) still hands back-to-back loops over at once on a quiet
// machine.
//
// The runtime reads its settings from the environment once, while it is
// loaded, before the program's own code runs; and the environment a program
// can change then is not yet the one the libraries read. So the program
// starts itself again, at once and before any library has started, with the
// setting added. It starts only the very file it runs from, opened once and
// checked to be this program (started through the dynamic loader, the
// system's name for the running program is the loader, which would take the
// first argument for a program to run); whenever that cannot be made sure,
// or the start fails, it simply goes on with the runtime's default. A
// setting the user made stays.

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Spins of the runtime's wait loop before a thread sleeps: about a third of
// a millisecond on current processors. Long enough that the threads of a
// run on a quiet machine stay awake through the short serial steps between
// the loops of a trial (a third of this sleeps, wakes and loses a seventh
// of a sinusoid run's speed), short enough that a waiting thread soon gives
// its processor back to other programs.
constexpr const char* kSpinSetting = "GOMP_SPINCOUNT=30000";

bool names(const char* entry, std::string_view name) {
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

bool read_at(int fd, void* to, size_t size, off_t offset) {
  auto* bytes = static_cast<unsigned char*>(to);
  while (size > 0) {
    const ssize_t n = pread(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Whether the notes hold a GNU build id (a digest of the program's contents).
bool has_build_id(const unsigned char* notes, size_t size, size_t align) {
  const auto padded = [align](size_t n) { return (n + align - 1) / align * align; };
  for (size_t at = 0; at + sizeof(ElfW(Nhdr)) <= size;) {
    ElfW(Nhdr) note;
    std::memcpy(&note, notes + at, sizeof note);
    const size_t name = at + sizeof note;
    const size_t next = name + padded(note.n_namesz) + padded(note.n_descsz);
    if (next > size || next <= at) return false;
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && note.n_descsz > 0 &&
        std::memcmp(notes + name, "GNU", 4) == 0)
      return true;
    at = next;
  }
  return false;
}

// The program headers the loader mapped for the running program, where
// it mapped them (`bias`), and its first load segment, which holds the ELF
// header.
struct LoadedHeaders {
  static constexpr size_t kMost = 64;
  const ElfW(Phdr)* headers = nullptr;
  size_t count = 0;
  uintptr_t bias = 0;
  const ElfW(Phdr)* first_load = nullptr;
};

// Nothing when the running program's headers are not as a program's are.
std::optional<LoadedHeaders> loaded_headers() {
  LoadedHeaders loaded;
  loaded.headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
  loaded.count = getauxval(AT_PHNUM);
  if (loaded.headers == nullptr || loaded.count == 0 || loaded.count > LoadedHeaders::kMost)
    return std::nullopt;
  const ElfW(Phdr)* own = nullptr;
  for (size_t i = 0; i < loaded.count; ++i) {
    const ElfW(Phdr)& h = loaded.headers[i];
    if (h.p_type == PT_PHDR) own = &h;
    if (h.p_type == PT_LOAD && loaded.first_load == nullptr) loaded.first_load = &h;
  }
  if (own == nullptr || loaded.first_load == nullptr || loaded.first_load->p_offset != 0 ||
      loaded.first_load->p_filesz < sizeof(ElfW(Ehdr)))
    return std::nullopt;
  loaded.bias = reinterpret_cast<uintptr_t>(loaded.headers) - own->p_vaddr;
  return loaded;
}

// Whether the file `fd` begins with the ELF header and program headers in
// memory.
bool same_headers(int fd, const LoadedHeaders& loaded) {
  ElfW(Ehdr) file_header;
  const void* header = reinterpret_cast<const void*>(loaded.bias + loaded.first_load->p_vaddr);
  if (!read_at(fd, &file_header, sizeof file_header, 0) ||
      std::memcmp(&file_header, header, sizeof file_header) != 0 ||
      file_header.e_phnum != loaded.count || file_header.e_phentsize != sizeof(ElfW(Phdr)))
    return false;
  ElfW(Phdr) file_headers[LoadedHeaders::kMost];
  return read_at(fd, file_headers, loaded.count * sizeof(ElfW(Phdr)),
                 static_cast<off_t>(file_header.e_phoff)) &&
         std::memcmp(file_headers, loaded.headers, loaded.count * sizeof(ElfW(Phdr))) == 0;
}

// Whether the file `fd` holds the notes in memory, with a build id among
// them.
bool same_notes_with_build_id(int fd, const LoadedHeaders& loaded) {
  bool build_id = false;
  for (size_t i = 0; i < loaded.count; ++i) {
    const ElfW(Phdr)& notes = loaded.headers[i];
    if (notes.p_type != PT_NOTE) continue;
    unsigned char file_notes[4096];
    if (notes.p_filesz > sizeof file_notes ||
        !read_at(fd, file_notes, notes.p_filesz, static_cast<off_t>(notes.p_offset)) ||
        std::memcmp(file_notes, reinterpret_cast<const void*>(loaded.bias + notes.p_vaddr),
                    notes.p_filesz) != 0)
      return false;
    build_id = build_id || has_build_id(file_notes, notes.p_filesz, notes.p_align == 8 ? 8 : 4);
  }
  return build_id;
}

// Whether the open file `fd` is the program running: the same ELF header,
// program headers and notes (with a build id among them) as those the
// loader mapped into memory.
bool is_this_program(int fd) {
  const std::optional<LoadedHeaders> loaded = loaded_headers();
  return loaded && same_headers(fd, *loaded) && same_notes_with_build_id(fd, *loaded);
}

void set_thread_waiting(int, char** argv, char** envp) {
  if (argv == nullptr || argv[0] == nullptr || envp == nullptr) return;
  size_t entries = 0;
  for (; envp[entries] != nullptr; ++entries)
    if (names(envp[entries], "OMP_WAIT_POLICY") || names(envp[entries], "GOMP_SPINCOUNT")) return;
  const int self = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (self < 0) return;
  if (is_this_program(self)) {
    try {
      std::vector<char*> env(envp, envp + entries);
      env.push_back(const_cast<char*>(kSpinSetting));
      env.push_back(nullptr);
      execveat(self, "", argv, env.data(), AT_EMPTY_PATH);
    } catch (...) {
    }
  }
  // Not started again: the default waiting it is.
  close(self);
}

}  // namespace

// Only a program may have this array; the loader calls its entries before
// it starts any library.
__attribute__((section(".preinit_array"), used)) static void (*const thread_waiting)(
    int, char**, char**) = set_thread_waiting;
