#pragma once

#include "core/fs/XattrIO.h"

#include <QString>

namespace vorn::fs {

// An owned POSIX access control list (libacl), or none. Copies duplicate the list.
class Acl {
public:
    enum class Kind { Access, Default };

    Acl() = default;
    ~Acl() { reset(); }
    Acl(const Acl& other);
    Acl& operator=(const Acl& other);
    Acl(Acl&& other) noexcept : acl_(other.acl_) { other.acl_ = nullptr; }
    Acl& operator=(Acl&& other) noexcept;

    bool isNull() const { return acl_ == nullptr; }
    explicit operator bool() const { return acl_ != nullptr; }
    void reset();

    // The long text form ("user::rw-\nuser:1000:r--\n..."), empty for none.
    QString toText() const;
    static Acl fromText(const QString& text);

    // Equal lists, or both none.
    bool operator==(const Acl& other) const;

    // Reads or writes the list of an object. With a descriptor: the access list through it, the
    // default list through the descriptor's /proc link. With a path the calls follow a final
    // symbolic link, so callers make sure the object is none (links carry no lists on Linux).
    // Each answers like a system call: null / -1 with errno.
    static Acl read(FsObject object, Kind kind);
    static int write(FsObject object, Kind kind, const Acl& acl);

private:
    explicit Acl(void* adopted) : acl_(adopted) {}

    // libacl's acl_t, kept opaque so that users of this header need no libacl of their own.
    void* acl_ = nullptr;
};

} // namespace vorn::fs
