#pragma once

#include <QString>
#include <memory>

// A private LibreOffice profile held by this process while an office of
// ours runs on it. The hold is a lock on a small file beside the profile
// folder: the system drops it when the holder ends, however it ends, so a
// profile whose lock can be taken belongs to no running Plicora. The file
// also names the office last started on the profile (its session token and
// process group), so an office left behind by a killed Plicora can be found
// and ended.
class ProfileClaim
{
public:
    struct Office
    {
        QString session; // the token the office was started with; also its pipe name
        qint64 processGroup = 0;
    };

    // Claims `profileFolder`; null when another holder (this process or
    // another) has it, or the lock file cannot be made.
    static std::unique_ptr<ProfileClaim> tryClaim(const QString &profileFolder);
    ~ProfileClaim();

    ProfileClaim(const ProfileClaim &) = delete;
    ProfileClaim &operator=(const ProfileClaim &) = delete;

    // The office recorded by the previous holder; empty when none.
    Office recorded() const;
    // Records the office started on the profile; best effort.
    void record(const Office &office);

private:
    explicit ProfileClaim(int fd)
        : m_fd(fd)
    {
    }

    int m_fd = -1;
};
