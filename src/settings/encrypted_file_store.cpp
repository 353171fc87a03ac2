/*
 * Keeps each settings file's FTP password as a libsodium secretbox in a private folder, one entry
 * file per settings path, all sealed under one per-user key file. Write makes the folder, reads or
 * creates the key, seals the settings path and the password together under a fresh random nonce
 * and renames a temporary file over the entry. Read opens the entry, checks its header and length,
 * opens the box with the key and checks that the path inside is the one asked for. Every failure
 * becomes ECredentialStoreError through Raise, so steps that report a format fault clear errno
 * first. Buffers that held a key or a password are zeroed by TWipeOnExit on every exit, throws
 * included.
 */
#include "settings/encrypted_file_store.h"

#include "framework/file_descriptor.h"
#include "framework/translated_text.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view EntryMagic = "ORVPWD01";
constexpr std::string_view KeyFileName = "ftp-password.key";
// Output length asked of crypto_generichash: 16 bytes become the 32 hex digits of an entry file's
// name.
constexpr size_t HashBytes = 16;

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes a buffer that held a key or a password when it goes out of scope.
template <typename Buffer> class TWipeOnExit {
public:
    explicit TWipeOnExit(Buffer& buffer) : buffer_(buffer) {}
    ~TWipeOnExit() { sodium_memzero(buffer_.data(), buffer_.size()); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    // A reference, so the guard must be declared after its buffer; it is then destroyed, and
    // wipes, before the buffer goes.
    Buffer& buffer_;
};

// `what` is a text of the context TEncryptedFileStore, shown in the run's language.
[[noreturn]] void Raise(const char* what, const std::string& path) {
    // Taken first, because building the translated message may change errno.
    const int error = errno;
    std::string message = TrText("TEncryptedFileStore", what) + ": " + path;
    if (error != 0) {
        message += " (";
        message += std::strerror(error);
        message += ")";
    }
    throw ECredentialStoreError(message);
}

void InitialiseSodium() {
    // The function-local static runs sodium_init once per process, thread-safely, and keeps a
    // failure: later calls throw again without retrying.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw ECredentialStoreError(
            TrText("TEncryptedFileStore", "libsodium could not be initialised"));
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        // An interrupted write is retried, and a short one advances and loops for the rest; zero
        // bytes written counts as failure so the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string& bytes) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

// Opens a file of ours for reading: no symbolic link, a regular file owned by the user, and
// readable by no one else (a wider mode is narrowed, never trusted to stay wide).
int OpenPrivateFile(const std::string& path) {
    // O_NOFOLLOW refuses a final symbolic link, and the checks below run on the opened descriptor,
    // so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        // EPERM rather than ENOENT, so callers raise instead of taking a foreign or non-regular
        // file for a missing one.
        errno = EPERM;
        return -1;
    }
    if ((info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    return fd;
}

// Makes the folder and its missing parents; the last one is the user's own and 0700.
void EnsurePrivateFolder(const std::string& folder) {
    std::string partial;
    size_t position = 0;
    while (position < folder.size()) {
        // Walks the prefixes up to each slash, skipping the leading one: "/home/u/orvane/" gives
        // "/home", "/home/u", "/home/u/orvane" and the whole text; existing ones fail with EEXIST
        // and are left as they are.
        const size_t slash = folder.find('/', position + 1);
        partial = folder.substr(0, slash == std::string::npos ? folder.size() : slash);
        position = slash == std::string::npos ? folder.size() : slash;
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのフォルダを作成できません"),
                  partial);
    }
    // Drops the trailing slash the constructor guarantees, so lstat looks at the folder itself and
    // does not follow it if it is a symbolic link.
    const std::string own = folder.substr(0, folder.size() - 1);
    struct stat info {};
    // Cleared so that a failing lstat keeps its own error, while a wrong type or owner is reported
    // as EPERM.
    errno = 0;
    if (::lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        if (errno == 0)
            errno = EPERM;
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのフォルダを使えません"), own);
    }
    // Any mode other than exactly 0700, setuid, setgid and sticky bits included, is reset.
    if ((info.st_mode & 07777) != 0700 && ::chmod(own.c_str(), 0700) != 0)
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのフォルダを使えません"), own);
}

// Writes the bytes to a new 0600 file beside the target and renames it over the target, or
// with replace false links it to the target only where none exists yet (returns false then).
bool WritePrivateFile(const std::string& path, const void* data, size_t size, bool replace) {
    std::string temporary = path + ".XXXXXX";
    // mkostemp fills in the six X, so the temporary lies in the target's folder and the later
    // rename or link stays within one file system.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600 by definition
    if (fd < 0)
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルを作成できません"),
              path);
    TFileDescriptor file(fd);
    // fsync before the rename or link, so the bytes are on disk before the target's name points at
    // them.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // Kept because Close and unlink may overwrite errno of the step that failed.
    const int savedErrno = errno;
    if (!file.Close() || !written) {
        ::unlink(temporary.c_str());
        errno = savedErrno;
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルに書き込めません"),
              path);
    }
    if (replace) {
        // rename replaces an existing target in one step: readers see the old file or the new one,
        // never a partial one, and on failure the old one stays.
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            const int renameErrno = errno;
            ::unlink(temporary.c_str());
            errno = renameErrno;
            Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルに書き込めません"),
                  path);
        }
        return true;
    }
    // link fails with EEXIST where the target exists, giving create-only-if-missing; the temporary
    // name goes either way, leaving a linked target as the file's only name.
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (!linked && linkErrno != EEXIST) {
        errno = linkErrno;
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルに書き込めません"),
              path);
    }
    return linked;
}

bool ReadKey(const std::string& path, TKey& key) {
    const int fd = OpenPrivateFile(path);
    if (fd < 0) {
        // Only ENOENT means there is no key yet; any other failure, a file refused by
        // OpenPrivateFile included, raises.
        if (errno == ENOENT)
            return false;
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "鍵のファイルを開けません"), path);
    }
    TFileDescriptor file(fd);
    std::string bytes;
    const bool read = ReadAll(fd, bytes);
    TWipeOnExit wipe(bytes);
    // The file must hold exactly crypto_secretbox_KEYBYTES bytes, 32; any other length is reported
    // as damaged, with errno cleared.
    if (!read || bytes.size() != key.size()) {
        errno = 0;
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "鍵のファイルが壊れています"), path);
    }
    std::memcpy(key.data(), bytes.data(), key.size());
    return true;
}

// The user's key; created at random on the first write. Two programs creating it at once
// end up with the same one: only the first link succeeds and the other reads it.
void ReadOrCreateKey(const std::string& path, TKey& key) {
    if (ReadKey(path, key))
        return;
    crypto_secretbox_keygen(key.data());
    // The random key is offered create-only; when another program linked its key first, false
    // comes back and that key is read over the one generated here.
    if (!WritePrivateFile(path, key.data(), key.size(), false) && !ReadKey(path, key))
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "鍵のファイルを開けません"), path);
}

std::string HexHash(const std::string& text) {
    std::array<unsigned char, HashBytes> hash{};
    // Unkeyed BLAKE2b of the path bytes exactly as given, so "a//b" and "a/b" name different
    // entries.
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                       0);
    // sodium_bin2hex writes a terminating NUL, hence one extra byte that pop_back removes.
    std::string hex(hash.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
    hex.pop_back();
    return hex;
}

std::string ConfigHome() {
    // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one falls back to the home
    // folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    // A relative HOME is ignored too; then the effective user's password database entry, and "/"
    // when there is none.
    if (!home || home[0] != '/') {
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry ? entry->pw_dir : "/";
    }
    return std::string(home) + "/.config";
}

} // namespace

std::string TEncryptedFileStore::DefaultFolder() {
    return ConfigHome() + "/orvane/";
}

TEncryptedFileStore::TEncryptedFileStore(std::string folder) : folder_(std::move(folder)) {
    // Guarantees the trailing slash that the path joins and EnsurePrivateFolder rely on; an empty
    // folder becomes "/".
    if (folder_.empty() || folder_.back() != '/')
        folder_ += '/';
}

std::string TEncryptedFileStore::KeyFilePath() const {
    return folder_ + std::string(KeyFileName);
}

std::string TEncryptedFileStore::EntryFilePath(const std::string& settingsPath) const {
    // HexHash uses libsodium, so initialisation is needed even though nothing is encrypted here.
    InitialiseSodium();
    return folder_ + "ftp-password-" + HexHash(settingsPath) + ".bin";
}

std::optional<std::string> TEncryptedFileStore::Read(const std::string& settingsPath) {
    InitialiseSodium();
    const std::string entryPath = EntryFilePath(settingsPath);
    const int fd = OpenPrivateFile(entryPath);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルを開けません"),
              entryPath);
    }
    std::string sealed;
    {
        TFileDescriptor file(fd);
        if (!ReadAll(fd, sealed))
            Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルを開けません"),
                  entryPath);
    }

    // The shortest valid entry is the 8-byte magic, the 24-byte nonce and the 16-byte MAC of an
    // empty plaintext: 48 bytes.
    const size_t header = EntryMagic.size() + crypto_secretbox_NONCEBYTES;
    errno = 0;
    if (sealed.size() < header + crypto_secretbox_MACBYTES || !sealed.starts_with(EntryMagic))
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルが壊れています"),
              entryPath);

    TKey key{};
    TWipeOnExit wipeKey(key);
    // The entry is checked before the key is read, so a damaged entry is reported as damaged even
    // when the key is missing.
    if (!ReadKey(KeyFilePath(), key)) {
        errno = 0;
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードの鍵がありません"),
              KeyFilePath());
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data()) + EntryMagic.size();
    const auto* box = reinterpret_cast<const unsigned char*>(sealed.data()) + header;
    const size_t boxSize = sealed.size() - header;
    // The length check above keeps boxSize at least the MAC size, so this subtraction cannot wrap.
    std::string plain(boxSize - crypto_secretbox_MACBYTES, '\0');
    TWipeOnExit wipePlain(plain);
    errno = 0;
    // Authentication fails for a different key or any altered byte of nonce or box.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxSize,
                                   nonce, key.data()) != 0)
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore",
                                "パスワードを復号できません (鍵が違うか、ファイルが壊れています)"),
              entryPath);

    const size_t separator = plain.find('\0');
    // compare matches the stored path's bytes before the first NUL against the whole asked path,
    // so a different path, or one that is only a prefix, is refused; this catches an entry copied
    // over another.
    if (separator == std::string::npos || plain.compare(0, separator, settingsPath) != 0)
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore",
                                "パスワードのファイルは別の設定ファイルのものです"),
              entryPath);
    return plain.substr(separator + 1);
}

void TEncryptedFileStore::Write(const std::string& settingsPath, const std::string& password) {
    InitialiseSodium();
    EnsurePrivateFolder(folder_);
    TKey key{};
    TWipeOnExit wipeKey(key);
    ReadOrCreateKey(KeyFilePath(), key);

    // Path, NUL, password: the sealed path lets Read tell which settings file an entry belongs to.
    std::string plain = settingsPath;
    plain += '\0';
    plain += password;
    TWipeOnExit wipePlain(plain);

    std::string sealed(EntryMagic);
    // Magic, nonce, then the MAC and ciphertext that crypto_secretbox_easy writes after the nonce:
    // a 10-byte plain gives 8 + 24 + 16 + 10 = 58 bytes.
    sealed.resize(EntryMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                  plain.size());
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data()) + EntryMagic.size();
    // A fresh random nonce for every write, so one key never seals two entries under the same
    // nonce.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key.data());
    WritePrivateFile(EntryFilePath(settingsPath), sealed.data(), sealed.size(), true);
}

void TEncryptedFileStore::Remove(const std::string& settingsPath) {
    InitialiseSodium();
    const std::string entryPath = EntryFilePath(settingsPath);
    // ENOENT is no error, matching Remove's contract; the key file stays.
    if (::unlink(entryPath.c_str()) != 0 && errno != ENOENT)
        Raise(QT_TRANSLATE_NOOP("TEncryptedFileStore", "パスワードのファイルを削除できません"),
              entryPath);
}
