/*
 * Decides whether a file's bytes form a shared object that this build could load, and answers with
 * an empty string or one phrase naming the first problem found. CheckSharedObject reads the file
 * into a buffer and hands it to CheckImage, which CheckSharedObjectBytes calls directly.
 * CheckImage goes from the ELF header to the program headers, then builds a LoadedSegments from
 * the load segments, and the later checks look up addresses through that. The order matters, since
 * each step relies on ranges the earlier ones have established.
 */
#include "linux/plugin_loading/shared_object_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "linux/plugin_loading/dynamic_section_check.h"
#include "linux/plugin_loading/loaded_segments.h"

namespace host {
namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned char kOwnData = ELFDATA2MSB;
#else
constexpr unsigned char kOwnData = ELFDATA2LSB;
#endif
// Follows the pointer width of this build, not of the kernel: a 32-bit build on a 64-bit machine
// accepts 32-bit files only.
constexpr unsigned char kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

#if defined(__x86_64__)
constexpr int kOwnMachine = EM_X86_64;
#elif defined(__i386__)
constexpr int kOwnMachine = EM_386;
#elif defined(__aarch64__)
constexpr int kOwnMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr int kOwnMachine = EM_ARM;
#elif defined(__s390x__) || defined(__s390__)
constexpr int kOwnMachine = EM_S390;
#elif defined(__powerpc64__)
constexpr int kOwnMachine = EM_PPC64;
#elif defined(__powerpc__)
constexpr int kOwnMachine = EM_PPC;
#elif defined(__riscv)
constexpr int kOwnMachine = EM_RISCV;
#else
constexpr int kOwnMachine = -1;  // not checked
#endif

// Null for a machine without a name here, which makes Machine fall back to the number.
const char* MachineName(int machine) {
  switch (machine) {
    case EM_X86_64:
      return "x86-64";
    case EM_386:
      return "x86 (32-bit)";
    case EM_AARCH64:
      return "ARM64";
    case EM_ARM:
      return "ARM (32-bit)";
    case EM_S390:
      return "s390x";
    case EM_PPC64:
      return "64-bit PowerPC";
    case EM_PPC:
      return "PowerPC (32-bit)";
    case EM_RISCV:
      return "RISC-V";
    default:
      return nullptr;
  }
}

std::string Machine(int machine) {
  const char* name = MachineName(machine);
  return name != nullptr ? name : "machine type " + std::to_string(machine);
}

// Fills `bytes` to the size it already has. pread may return less than was asked, so the loop goes
// on from `done`; a return of 0 before the buffer is full means the file is now shorter than its
// measured size, and counts as failure.
bool ReadAll(int fd, std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

// Program headers the loader or the header scan read in memory: each must
// lie within the load segments (the file-backed part, for what the loader
// copies or hands on as the program headers).
std::string CheckReadRanges(const Header& header, const std::vector<ProgramHeader>& all,
                            const std::vector<unsigned char>& file,
                            const LoadedSegments& segments) {
  for (size_t i = 0; i < all.size(); ++i) {
    const ProgramHeader& program = all[i];
    const std::string which = "its segment " + std::to_string(i);
    switch (program.p_type) {
      case PT_GNU_RELRO:
      case PT_NOTE:
      case PT_GNU_PROPERTY:
        if (!segments.Mapped(program.p_vaddr, program.p_memsz)) {
          return which + " lies outside its load segments";
        }
        break;
      case PT_TLS:
        if (segments.FileBytes(program.p_vaddr, program.p_filesz) == nullptr ||
            program.p_filesz > program.p_memsz) {
          return which + " (thread-local data) lies outside its load segments";
        }
        // Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, while 24
        // & 23 is 16 and is refused. An alignment of 0 means no constraint, so it passes.
        if (program.p_align != 0 && (program.p_align & (program.p_align - 1)) != 0) {
          return which + " (thread-local data) has an alignment that is not a power of two";
        }
        break;
      case PT_PHDR: {
        // dl_iterate_phdr hands these bytes on as the program headers.
        const uint64_t length = all.size() * sizeof(ProgramHeader);
        // The bytes at the segment's address must equal the table at e_phoff, so that the headers
        // seen in memory are the ones checked here. CheckImage has already bounded e_phoff, which
        // keeps the file side of the memcmp inside the buffer.
        const unsigned char* bytes = segments.FileBytes(program.p_vaddr, length);
        if (bytes == nullptr || program.p_memsz < length ||
            std::memcmp(bytes, file.data() + header.e_phoff, static_cast<size_t>(length)) != 0) {
          return which + " does not hold its program headers";
        }
        break;
      }
      default:
        break;
    }
  }
  return "";
}

std::string CheckImage(const std::vector<unsigned char>& file) {
  const uint64_t size = file.size();
  const std::string ends = "the file ends at byte " + std::to_string(size);
  if (size < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    return size < SELFMAG ? "the file is too short to be a plugin" : "not an ELF file";
  }
  if (size < sizeof(Header)) return ends + ", inside its ELF header";
  Header header;
  std::memcpy(&header, file.data(), sizeof header);
  // The class and byte order come first: the other fields are read in them.
  if (file[EI_CLASS] != kOwnClass || file[EI_DATA] != kOwnData) {
    return std::string("built for ") + (file[EI_CLASS] == ELFCLASS64 ? "64-bit" : "32-bit") +
           (file[EI_DATA] == ELFDATA2MSB ? " big-endian" : " little-endian") +
           " machines, not for this " + Machine(kOwnMachine) + " one";
  }
  // A negative kOwnMachine turns this comparison off.
  if (kOwnMachine >= 0 && header.e_machine != kOwnMachine) {
    return "built for " + Machine(header.e_machine) + ", not for " + Machine(kOwnMachine);
  }
  if (header.e_type != ET_DYN) {
    return header.e_type == ET_REL    ? "a relocatable object, not a shared object"
           : header.e_type == ET_EXEC ? "a program, not a shared object"
                                      : "not a shared object";
  }
  // The table is copied below as an array of ProgramHeader, so the entry size must match exactly.
  // PN_XNUM means that the real count is stored elsewhere, which is not followed.
  if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
      header.e_phnum == PN_XNUM) {
    return "its ELF header describes no usable program headers";
  }
  // For example, ten 56-byte headers at offset 64 reach byte 624, so a file of 600 bytes is
  // refused here.
  if (!Within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ProgramHeader), size)) {
    return ends + ", inside its program headers";
  }
  std::vector<ProgramHeader> loads;
  const ProgramHeader* dynamic = nullptr;
  std::vector<ProgramHeader> all(header.e_phnum);
  std::memcpy(all.data(), file.data() + header.e_phoff, all.size() * sizeof(ProgramHeader));
  for (size_t i = 0; i < all.size(); ++i) {
    const ProgramHeader& program = all[i];
    // Applies to segments of every type, not just those that are loaded.
    if (!Within(program.p_offset, program.p_filesz, size)) {
      return ends + ", inside segment " + std::to_string(i) + " (which reaches byte " +
             std::to_string(uint64_t(program.p_offset) + program.p_filesz) + ")";
    }
    if (program.p_type == PT_LOAD) {
      // Memory beyond p_filesz is filled with zeros, so p_memsz may be the larger of the two but
      // not the smaller.
      if (program.p_filesz > program.p_memsz) {
        return "its segment " + std::to_string(i) + " holds more of the file than of memory";
      }
      // The loader reads its own tables, notes and headers in these.
      if ((program.p_flags & PF_R) == 0) {
        return "its load segment " + std::to_string(i) + " cannot be read";
      }
      loads.push_back(program);
    }
    // Points into `all`, which must not be resized after this. With several such segments the last
    // one counts.
    if (program.p_type == PT_DYNAMIC) dynamic = &program;
  }
  if (loads.empty()) return "it has no segment to load";
  if (dynamic == nullptr) return "it has no dynamic section";
  const LoadedSegments segments(file.data(), size, loads);
  // Each check runs only if those before it found nothing, so the first refusal is the one
  // returned.
  std::string reason = segments.CheckLayout(uint64_t(sysconf(_SC_PAGESIZE)));
  if (reason.empty()) reason = CheckReadRanges(header, all, file, segments);
  if (reason.empty()) reason = CheckDynamicSection(segments, *dynamic);
  return reason;
}

}  // namespace

std::string CheckSharedObjectBytes(const std::vector<unsigned char>& file) {
  return CheckImage(file);
}

std::string CheckSharedObject(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat status;
  std::string reason;
  // A plugin is small; a file of more than a gigabyte is not read whole.
  if (fstat(fd, &status) != 0) {
    reason = std::strerror(errno);
  } else if (status.st_size > (1 << 30)) {
    reason = "the file is larger than a plugin can be (over 1 GiB)";
  } else {
    // Sized from fstat on the same descriptor that ReadAll then reads. A file of exactly 1 GiB
    // still gets here.
    std::vector<unsigned char> file(size_t(status.st_size));
    reason = ReadAll(fd, file)
                 ? CheckImage(file)
                 : std::string("cannot read it: ") + std::strerror(errno != 0 ? errno : EIO);
  }
  // Every path after a successful open ends here, with the errno text already copied into
  // `reason`, so close cannot change it.
  close(fd);
  return reason;
}

}  // namespace host
