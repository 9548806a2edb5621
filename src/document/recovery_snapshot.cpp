#include "document/recovery_snapshot.h"

#include <algorithm>
#include <cstring>

#include "cipher/key_bytes.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

constexpr char kMagic[8] = {'T', 'Z', 'O', 'R', 'C', 'V', '0', '1'};

void putU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void putBytes(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t count) {
    out.insert(out.end(), data, data + count);
}

// Reads the fields back in the order they were put; fails once past the end.
class FieldReader {
  public:
    explicit FieldReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool u64(std::uint64_t& value) {
        if (bytes_.size() - at_ < 8) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 8; ++i) {
            value |= std::uint64_t{bytes_[at_ + static_cast<std::size_t>(i)]} << (8 * i);
        }
        at_ += 8;
        return true;
    }
    bool bytes(std::uint8_t* out, std::size_t count) {
        if (bytes_.size() - at_ < count) {
            return false;
        }
        std::memcpy(out, bytes_.data() + at_, count);
        at_ += count;
        return true;
    }
    void skip(std::size_t count) { at_ += std::min(count, left()); }
    std::size_t left() const { return bytes_.size() - at_; }
    const std::uint8_t* here() const { return bytes_.data() + at_; }

  private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<std::uint8_t> encodeSnapshot(const RecoverySnapshot& snapshot) {
    const TextState& state = snapshot.state;
    std::vector<std::uint8_t> out;
    out.reserve(128 + state.path.size() + 2 * snapshot.text.size());
    putBytes(out, reinterpret_cast<const std::uint8_t*>(kMagic), sizeof(kMagic));
    putU64(out, static_cast<std::uint64_t>(snapshot.takenAt));
    putU64(out, static_cast<std::uint64_t>(static_cast<std::int32_t>(state.encoding)));
    putU64(out, static_cast<std::uint64_t>(state.lineBreaks));
    putU64(out, state.framing.terminators);
    putU64(out, state.framing.markFromFile ? 1 : 0);
    putBytes(out, state.header.bytes.data(), state.header.bytes.size());
    putBytes(out, state.info.bytes.data(), state.info.bytes.size());
    putU64(out, state.path.size());
    putBytes(out, reinterpret_cast<const std::uint8_t*>(state.path.data()), state.path.size());
    for (char16_t unit : snapshot.text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

bool decodeSnapshot(const std::vector<std::uint8_t>& payload, RecoverySnapshot& snapshot) {
    FieldReader in(payload);
    char magic[sizeof(kMagic)];
    std::uint64_t takenAt = 0, encoding = 0, lineBreaks = 0, terminators = 0, mark = 0,
                  pathSize = 0;
    TextState state;
    if (!in.bytes(reinterpret_cast<std::uint8_t*>(magic), sizeof(magic)) ||
        std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 || !in.u64(takenAt) || !in.u64(encoding) ||
        !in.u64(lineBreaks) || !in.u64(terminators) || !in.u64(mark) ||
        !in.bytes(state.header.bytes.data(), state.header.bytes.size()) ||
        !in.bytes(state.info.bytes.data(), state.info.bytes.size()) || !in.u64(pathSize) ||
        pathSize > in.left() || lineBreaks > static_cast<std::uint64_t>(LineBreakStyle::cr) ||
        encoding > 3 || terminators > 2 || mark > 1) {
        return false;
    }
    state.path.assign(reinterpret_cast<const char*>(in.here()), pathSize);
    in.skip(pathSize);
    if (in.left() % 2 != 0) {
        return false;
    }
    state.encoding = static_cast<TextEncoding>(encoding);
    state.lineBreaks = static_cast<LineBreakStyle>(lineBreaks);
    state.framing.terminators = static_cast<std::size_t>(terminators);
    state.framing.markFromFile = mark == 1;
    snapshot.text.resize(in.left() / 2);
    const std::uint8_t* units = in.here();
    for (std::size_t i = 0; i < snapshot.text.size(); ++i) {
        snapshot.text[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
    }
    snapshot.state = std::move(state);
    snapshot.takenAt = static_cast<std::int64_t>(takenAt);
    return true;
}

TzoResult writeSnapshotFile(const std::string& path, const RecoverySnapshot& snapshot,
                            const FileKeyChoice& key) {
    std::vector<std::uint8_t> payload = encodeSnapshot(snapshot);
    TzoInfoBlock info;
    info.setSourceSuffix({'r', 'c', 'v'});
    info.setEncodingCode(static_cast<std::uint8_t>(snapshot.state.encoding));
    CCipherSuite suite;
    TzoResult result =
        encryptBytesToFile(payload.data(), static_cast<std::int64_t>(payload.size()), path, info,
                           key.method, makeKeyBytes(key.key.data()), suite);
    secureZero(payload.data(), payload.size());
    return result;
}

SnapshotReadResult readSnapshotFile(const std::string& path, const KeyField& key) {
    SnapshotReadResult result;
    CCipherSuite suite;
    TzoReader reader;
    TzoResult head = reader.open(path, makeKeyBytes(key.data()), suite);
    result.method = static_cast<CipherMethod>(static_cast<std::int8_t>(reader.header().bytes[0]));
    result.error = head.error;
    if (head.status == TzoStatus::wrongKey) {
        result.status = SnapshotReadStatus::wrongKey;
        return result;
    }
    if (!head.succeeded()) {
        result.status = head.status == TzoStatus::sourceOpenFailed ? SnapshotReadStatus::unreadable
                                                                   : SnapshotReadStatus::damaged;
        return result;
    }
    std::vector<std::uint8_t> payload;
    TzoResult content = reader.readAll(payload);
    const auto suffix = reader.info().sourceSuffix();
    const bool ours = suffix[0] == 'r' && suffix[1] == 'c' && suffix[2] == 'v';
    if (!content.succeeded() || !ours || !decodeSnapshot(payload, result.snapshot)) {
        result.status = SnapshotReadStatus::damaged;
    }
    secureZero(payload.data(), payload.size());
    return result;
}

}  // namespace tzo
