// A zarn for the memory figures: writes BENCH_ZARN_BYTES bytes of text in 1 MiB pieces to
// standard output (to standard error when BENCH_ZARN_STREAM is 2), then the scheduled marker
// to standard error, and exits with BENCH_ZARN_EXIT (default 0). Reads its standard input
// first, as the stand-in does.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main() {
  char buffer[4096];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  const char* bytes_text = std::getenv("BENCH_ZARN_BYTES");
  const char* exit_text = std::getenv("BENCH_ZARN_EXIT");
  const char* stream_text = std::getenv("BENCH_ZARN_STREAM");
  const int stream = stream_text != nullptr && std::strcmp(stream_text, "2") == 0 ? 2 : 1;
  long long left = bytes_text == nullptr ? 0 : std::atoll(bytes_text);
  std::string piece(1 << 20, 'z');
  for (std::size_t i = 63; i < piece.size(); i += 64) piece[i] = '\n';
  while (left > 0) {
    const std::size_t n = left < static_cast<long long>(piece.size()) ? static_cast<std::size_t>(left) : piece.size();
    const ssize_t written = write(stream, piece.data(), n);
    if (written <= 0) return 3;
    left -= written;
  }
  const char marker[] = "NEW-ALARM-SCHEDULED\n";
  if (write(2, marker, std::strlen(marker)) < 0) return 3;
  return exit_text == nullptr ? 0 : std::atoi(exit_text);
}
