/*
 * Creates an output file under a temporary name, flushes it to disk and then links it to its final
 * name, so a reader of that name sees complete bytes or no file. The first error is kept while the
 * descriptor is closed and the temporary name removed, and only then becomes a result or an
 * exception.
 */
#include "pacview/publish_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace torven::pacview {

namespace {

std::runtime_error CannotWrite(const std::filesystem::path& path, int error) {
  return std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that arrives before anything was written is no failure; the same remainder is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PublishResult PublishNewFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // A cheap early answer; link() below is what really guarantees nothing is replaced.
  if (access(path.c_str(), F_OK) == 0) return PublishResult::kAlreadyExists;

  // A bare file name has no parent path. The temporary file must share the target's directory
  // because a hard link cannot cross file systems.
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string temporary = (dir / ("." + path.filename().string() + ".partial-XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw CannotWrite(path, errno);
  // mkstemp creates the file readable by its owner alone.
  fchmod(fd, 0644);

  int error = 0;
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) error = errno != 0 ? errno : EIO;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && link(temporary.c_str(), path.c_str()) != 0) error = errno;
  // Runs on success and failure alike; after a successful link the data lives on under the final
  // name.
  unlink(temporary.c_str());
  if (error == EEXIST) return PublishResult::kAlreadyExists;
  if (error != 0) throw CannotWrite(path, error);
  return PublishResult::kPublished;
}

}  // namespace torven::pacview
