/*
 * Wraps libacl's allocated lists in an owning value type and reads or writes them on files. A
 * non-null handle belongs to one Acl, which frees it with acl_free; copies duplicate the list, and
 * moves take the pointer and null the source. Access goes by path, by descriptor or by the
 * descriptor's /proc link, because libacl's descriptor calls reach only the access list.
 */
#include "core/fs/Acl.h"

#include <acl/libacl.h>

#include <cerrno>
#include <cstdio>

namespace vorn::fs {

namespace {
acl_t handleOf(void* acl) {
    return static_cast<acl_t>(acl);
}

acl_type_t typeOf(Acl::Kind kind) {
    return kind == Acl::Kind::Access ? ACL_TYPE_ACCESS : ACL_TYPE_DEFAULT;
}

// The descriptor's /proc link names exactly the open object, whatever happens to its path.
struct ProcPath {
    explicit ProcPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    // The prefix takes 14 characters and an int at most 11, so 26 bytes with the terminator are
    // enough.
    char text[32];
};
} // namespace

Acl::Acl(const Acl& other) : acl_(other.acl_ ? acl_dup(handleOf(other.acl_)) : nullptr) {}

Acl& Acl::operator=(const Acl& other) {
    // Without this check, self-assignment would free the list before duplicating it.
    if (this != &other) {
        reset();
        if (other.acl_) acl_ = acl_dup(handleOf(other.acl_));
    }
    return *this;
}

Acl& Acl::operator=(Acl&& other) noexcept {
    if (this != &other) {
        reset();
        acl_ = other.acl_;
        other.acl_ = nullptr;
    }
    return *this;
}

void Acl::reset() {
    if (acl_) acl_free(acl_);
    acl_ = nullptr;
}

QString Acl::toText() const {
    if (!acl_) return {};
    char* text = acl_to_text(handleOf(acl_), nullptr);
    if (!text) return {};
    const QString result = QString::fromUtf8(text);
    // libacl allocated the text, so it is released with acl_free, after QString has copied it.
    acl_free(text);
    return result;
}

Acl Acl::fromText(const QString& text) {
    return Acl(acl_from_text(text.toUtf8().constData()));
}

bool Acl::operator==(const Acl& other) const {
    // acl_cmp needs two lists. With at least one null, the pointers match only when both are.
    if (!acl_ || !other.acl_) return acl_ == other.acl_;
    return acl_cmp(handleOf(acl_), handleOf(other.acl_)) == 0;
}

Acl Acl::read(FsObject object, Kind kind) {
    if (object.fd < 0) return Acl(acl_get_file(PathOfObject(object).get(), typeOf(kind)));
    if (kind == Kind::Access) return Acl(acl_get_fd(object.fd));
    Acl acl(acl_get_file(ProcPath(object.fd).text, ACL_TYPE_DEFAULT));
    // Only a missing link leads to the path; any other error is returned with its errno.
    if (acl.isNull() && errno == ENOENT && object.path) // no /proc
        acl = Acl(acl_get_file(object.path, ACL_TYPE_DEFAULT));
    return acl;
}

int Acl::write(FsObject object, Kind kind, const Acl& acl) {
    if (object.fd < 0)
        return acl_set_file(PathOfObject(object).get(), typeOf(kind), handleOf(acl.acl_));
    if (kind == Kind::Access) return acl_set_fd(object.fd, handleOf(acl.acl_));
    int rc = acl_set_file(ProcPath(object.fd).text, ACL_TYPE_DEFAULT, handleOf(acl.acl_));
    if (rc != 0 && errno == ENOENT && object.path)
        rc = acl_set_file(object.path, ACL_TYPE_DEFAULT, handleOf(acl.acl_));
    return rc;
}

} // namespace vorn::fs
