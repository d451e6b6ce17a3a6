#include <windows.h>

#include <filesystem>
#include <vector>

#include "platform/fs.hpp"
#include "tempdir_os.hpp"
#include "win_text.hpp"

namespace platform::detail {

namespace {

// A DACL that grants the current user full access and inherits nothing from the parent:
// the Windows form of mode 0700. Its parts stay alive for the CreateDirectoryW call.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool have_user = size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    ::CloseHandle(token);
    if (!have_user) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  // nullptr when the descriptor could not be built: the directory then takes the ACL of the
  // temporary directory, which on Windows is the user's own.
  SECURITY_ATTRIBUTES* get() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

}  // namespace

std::string system_temp_dir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
  // Absolute, as on POSIX: TMP may be relative, and a test may move the current directory
  // before the directory is removed.
  if (n == 0 || n > MAX_PATH + 1) return absolute_path(".");
  while (n > 3 && buf[n - 1] == L'\\') --n;  // keep "C:\" whole
  return absolute_path(from_wide(std::wstring_view(buf, n)));
}

IoStatus create_private_dir(const std::string& path) {
  OwnerOnly security;
  if (::CreateDirectoryW(to_wide(path).c_str(), security.get())) return std::nullopt;
  return IoError::last_os_error();
}

std::filesystem::path native_path(const std::string& path) { return std::filesystem::path(to_wide(path)); }

std::string error_text(const std::error_code& error) {
  // The runtime's message is in the system's code page; the system's own wide message is not.
  if (error.category() == std::system_category()) return IoError::from_os(error.value()).message;
  return error.message();
}

}  // namespace platform::detail
