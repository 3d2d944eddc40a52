#include "app/roots/PlaceLooks.h"

namespace vorn::app {

PlaceLooks& PlaceLooks::shared() {
    static PlaceLooks* looks = new PlaceLooks; // left to the end: a hung look may still hold it
    return *looks;
}

PlaceLooks::PlaceLooks(Look look, QObject* parent)
    : QObject(parent),
      looks_(std::move(look), this, [this](const QString& path) { emit placeSeen(path); },
             kFreshMs) {}

PlaceLooks::~PlaceLooks() = default;

std::optional<PlaceKind> PlaceLooks::place(const QString& path) {
    return looks_.answer(path);
}

void PlaceLooks::setLook(Look look) {
    looks_.setLook(std::move(look));
}

} // namespace vorn::app
