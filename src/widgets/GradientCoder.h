#pragma once

#include <QDataStream>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vorn::widgets {

// What a gradient is archived with and read back from. A keyed coder gives every value a key;
// values written without one take the keys "$0", "$1", … in the order written, and are read back
// in the same order. A sequential coder knows no keys at all.
class GradientCoder {
public:
    virtual ~GradientCoder() = default;
    virtual bool allowsKeyedCoding() const = 0;
    virtual void encodeFloat(float value) = 0;
    virtual void encodeInt(int value, const QString& key) = 0;
    // None when the archive holds no such value (or not a number).
    virtual std::optional<float> decodeFloat() = 0;
    virtual std::optional<int> decodeInt(const QString& key) = 0;
};

// A keyed coder over the members of one archived object.
class KeyedGradientCoder : public GradientCoder {
public:
    KeyedGradientCoder() = default;
    explicit KeyedGradientCoder(QVariantMap members) : members_(std::move(members)) {}

    bool allowsKeyedCoding() const override { return true; }
    void encodeFloat(float value) override;
    void encodeInt(int value, const QString& key) override;
    std::optional<float> decodeFloat() override;
    std::optional<int> decodeInt(const QString& key) override;

    const QVariantMap& members() const { return members_; }

private:
    QString nextKeylessKey() { return QStringLiteral("$%1").arg(keyless_++); }

    QVariantMap members_;
    int keyless_ = 0;
};

// A sequential coder over a data stream: values one after the other, keys ignored.
class SequentialGradientCoder : public GradientCoder {
public:
    explicit SequentialGradientCoder(QDataStream& stream) : stream_(stream) {}

    bool allowsKeyedCoding() const override { return false; }
    void encodeFloat(float value) override { stream_ << value; }
    void encodeInt(int value, const QString&) override { stream_ << qint32(value); }
    std::optional<float> decodeFloat() override;
    std::optional<int> decodeInt(const QString&) override;

private:
    QDataStream& stream_;
};

} // namespace vorn::widgets
