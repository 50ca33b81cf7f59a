#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor; }
    // Closes now: a write that the file system defers can still fail here.
    bool Close()
    {
        const int closing = descriptor;
        descriptor = -1;
        return ::close(closing) == 0;
    }

private:
    int descriptor;
};

bool WriteAll(int descriptor, const QByteArray& bytes)
{
    errno = 0;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

// A new file beside the target, under a name nobody else holds; -1 when none could be made.
int CreateTemporary(int folder, const QByteArray& name, QByteArray* temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A long name is cut so that the suffix still fits the system's 255 bytes.
        *temporary = '.' + name.left(200) + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        // O_EXCL with O_NOFOLLOW: a link or file planted under the chosen name is never opened.
        const int descriptor =
            ::openat(folder, temporary->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

} // namespace

QString SaveFailedText(const QString& path, const WriteFailure& failure, UiLanguage language)
{
    const QString why = failure.othersFileInStickyFolder ? LoadString(2340, language) : failure.reason;
    return LoadString(2213, language).replace(QLatin1String("%s"), QDir::toNativeSeparators(path))
           + QStringLiteral("\n\n") + why;
}

bool WriteAtomically(const QString& path, const QByteArray& bytes, WriteFailure* failure)
{
    *failure = {};
    const auto failed = [failure](int error) {
        failure->reason = qt_error_string(error);
        return false;
    };
    const QByteArray encoded = QFile::encodeName(path);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray name = encoded.mid(slash + 1);
    const QByteArray folderPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : encoded.left(slash);
    if (name.isEmpty())
        return failed(EISDIR);
    // Everything below goes through the folder's descriptor: the folder is looked up once,
    // and the name is only ever replaced, so a link at it leads nowhere.
    Descriptor folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return failed(errno);
    QByteArray temporaryName;
    Descriptor temporary(CreateTemporary(folder.get(), name, &temporaryName));
    if (temporary.get() < 0)
        return failed(errno);
    // An older plain file's permissions carry over, as people and collectors were given them.
    struct stat old {};
    if (::fstatat(folder.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(temporary.get(), old.st_mode & 0777);
    if (!WriteAll(temporary.get(), bytes) || ::fsync(temporary.get()) != 0 || !temporary.Close()
        || ::renameat(folder.get(), temporaryName.constData(), folder.get(), name.constData()) != 0) {
        // A write that took nothing and said nothing is still no save.
        const int error = errno != 0 ? errno : EIO;
        ::unlinkat(folder.get(), temporaryName.constData(), 0);
        struct stat folderState {};
        struct stat taken {};
        // Only the folder's owner and a name's own owner may replace the name in a sticky
        // folder (a shared /tmp): the system's "Operation not permitted" would not say why.
        failure->othersFileInStickyFolder =
            error == EPERM && ::fstat(folder.get(), &folderState) == 0 && (folderState.st_mode & S_ISVTX)
            && ::fstatat(folder.get(), name.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0
            && taken.st_uid != ::geteuid() && folderState.st_uid != ::geteuid();
        return failed(error);
    }
    // The new name lasts through a power cut only once the folder is synced. The file is in
    // place either way: a folder that cannot be synced does not make the save a failure.
    ::fsync(folder.get());
    return true;
}
