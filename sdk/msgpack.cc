/*
 * Turns typed values into MessagePack bytes and back, with the value's Type deciding how each item
 * is written or read. Encoding walks the value recursively and appends to one buffer, whose
 * starting size is carried over per thread from the previous encoding. Decoding moves a single
 * cursor forward through the input. The first failure is kept in the decoder while callers return
 * an empty Value, so a result means something only after the error has been checked. That check
 * follows each nested decode and comes again at the entry point, which also refuses bytes left
 * over after the value.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "sdk/codec.h"

namespace veltorune::sdk {
namespace {

using Kind = Type::Kind;

// The encoded bytes, written into a buffer that grows by doubling: each item checks for room
// once, where appending to a string checks on every piece.
class Out {
 public:
  // Room for a little more than the last value this thread encoded (mostly a resource's state,
  // and the next one like it), so that the buffer seldom grows.
  Out() { buf_.resize(room_hint); }
  // Room does not move len_; the caller does so after writing, because the destination is computed
  // from the old length.
  void Put(char c) {
    *Room(1) = c;
    ++len_;
  }
  // The source must not point into buf_: Room may reallocate it before the bytes are copied.
  void Put(const char* p, size_t n) {
    char* d = Room(n);
    // Sixteen is the most that two 8-byte words can cover, so CopyShort must not be given more.
    if (n <= 16) {
      CopyShort(d, p, n);
    } else {
      std::memcpy(d, p, n);
    }
    len_ += n;
  }
  // Callable only on an rvalue, since the buffer may be moved out. The next hint is the length
  // plus a quarter, within the limits: 2000 bytes written give 2500.
  std::string Take() && {
    room_hint = std::clamp(len_ + len_ / 4, kMinRoom, kMaxRoom);
    // With a 1024-byte buffer, 200 bytes are copied into a string of their own, while 256 or more
    // keep the buffer and avoid the copy.
    if (len_ < buf_.size() / 4) return std::string(buf_.data(), len_);  // not kept oversized
    buf_.resize(len_);
    return std::move(buf_);
  }

 private:
  // Most pieces are a few bytes (names, short strings): copied in two overlapping words
  // rather than through a call to memcpy.
  static void CopyShort(char* d, const char* p, size_t n) {
    // For n = 11 the head covers bytes 0 to 7 and the tail bytes 3 to 10; the overlap is written
    // twice with the same values, so no loop over the remainder is needed.
    if (n >= 8) {
      uint64_t head, tail;
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
      std::memcpy(d, &head, 8);
      std::memcpy(d + n - 8, &tail, 8);
    } else if (n >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, p + n - 4, 4);
      std::memcpy(d, &head, 4);
      std::memcpy(d + n - 4, &tail, 4);
    } else if (n > 0) {
      // Three writes cover lengths 1 to 3: n = 1 writes index 0 three times, n = 2 writes 0, 1, 1
      // and n = 3 writes 0, 1, 2.
      d[0] = p[0];
      d[n / 2] = p[n / 2];
      d[n - 1] = p[n - 1];
    }
  }
  char* Room(size_t n) {
    // len_ never exceeds buf_.size(), so the subtraction cannot wrap. The maximum handles a piece
    // that doubling would not fit: size 1024, length 1000 and n = 5000 grow to 6000, not 2048.
    if (buf_.size() - len_ < n) buf_.resize(std::max(buf_.size() * 2, len_ + n));
    return buf_.data() + len_;
  }
  static constexpr size_t kMinRoom = 1024, kMaxRoom = 64 * 1024;
  // One hint per thread, so concurrent encoders need no lock for it.
  static thread_local size_t room_hint;
  std::string buf_;
  size_t len_ = 0;
};
thread_local size_t Out::room_hint = Out::kMinRoom;

// A marker byte followed by a big-endian length or value of `bytes` bytes, appended at once.
void PutHead(Out& out, uint8_t marker, uint64_t v, int bytes) {
  // One marker byte plus the widest payload, 8 bytes.
  char buf[9];
  buf[0] = static_cast<char>(marker);
  // The highest byte goes first: 300 in two bytes becomes 0x01 0x2c. Bits above the requested
  // width are dropped, which is what lets PutInt pass sign-extended negatives.
  for (int i = 0; i < bytes; ++i)
    buf[1 + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xff);
  out.Put(buf, static_cast<size_t>(1 + bytes));
}

// Uses the shortest header for the length. Below 32 it shares the marker byte, so a 5-byte string
// starts with 0xa5, and a 40-byte one with 0xd9 0x28.
void PutStr(Out& out, std::string_view s) {
  const size_t n = s.size();
  if (n < 32) {
    out.Put(static_cast<char>(0xa0 | n));
  } else if (n <= 0xff) {
    PutHead(out, 0xd9, n, 1);
  } else if (n <= 0xffff) {
    PutHead(out, 0xda, n, 2);
  } else {
    PutHead(out, 0xdb, n, 4);
  }
  out.Put(s.data(), s.size());
}

// Shared by arrays and maps, which differ only in their markers. `fix` must have its low bits
// clear up to fix_max: three list elements give 0x93, twenty give 0xdc 0x00 0x14. For a map, n
// counts entries, not keys plus values.
void PutLen(Out& out, size_t n, uint8_t fix, uint8_t c16, uint8_t c32, size_t fix_max) {
  if (n <= fix_max) {
    out.Put(static_cast<char>(fix | n));
  } else if (n <= 0xffff) {
    PutHead(out, c16, n, 2);
  } else {
    PutHead(out, c32, n, 4);
  }
}

// Picks the narrowest encoding that holds the value: 200 becomes 0xcc 0xc8, and -5 the single byte
// 0xfb.
void PutInt(Out& out, int64_t v) {
  if (v >= 0) {
    const auto u = static_cast<uint64_t>(v);
    if (u < 128) {
      out.Put(static_cast<char>(u));
    } else if (u <= 0xff) {
      PutHead(out, 0xcc, u, 1);
    } else if (u <= 0xffff) {
      PutHead(out, 0xcd, u, 2);
    } else if (u <= 0xffffffff) {
      PutHead(out, 0xce, u, 4);
    } else {
      PutHead(out, 0xcf, u, 8);
    }
    return;
  }
  // The two's complement bits keep the sign in whichever low bytes PutHead writes: -100 gives 0xd0
  // 0x9c and -200 gives 0xd1 0xff 0x38.
  const auto u = static_cast<uint64_t>(v);
  if (v >= -32) {
    out.Put(static_cast<char>(static_cast<uint8_t>(v)));
  } else if (v >= -128) {
    PutHead(out, 0xd0, u, 1);
  } else if (v >= -32768) {
    PutHead(out, 0xd1, u, 2);
  } else if (v >= INT32_MIN) {
    PutHead(out, 0xd2, u, 4);
  } else {
    PutHead(out, 0xd3, u, 8);
  }
}

void Encode(Out& out, const Value& v, const MsgpackEncodeOptions& o) {
  // Null and unknown are handled before the switch because a value of any type can be either, and
  // the payload accessors below are for known values.
  if (v.is_null()) {
    out.Put('\xc0');
    return;
  }
  if (v.is_unknown()) {
    // An extension item of type 0 with one zero data byte. The length is explicit because the
    // literal contains NUL bytes.
    out.Put("\xd4\x00\x00", 3);
    return;
  }
  switch (v.type().kind()) {
    case Kind::kString:
      PutStr(out, v.str());
      return;
    case Kind::kBool:
      out.Put(v.boolean() ? '\xc3' : '\xc2');
      return;
    case Kind::kNumber: {
      const Number& n = v.number();
      if (n.is_int64() && o.integers_as_text) {
        PutStr(out, n.Text());
      } else if (n.is_int64()) {
        PutInt(out, n.int64());
      } else if (n.form() == Number::Form::kDouble && !n.IsInteger()) {
        // A fractional double travels as its raw 64 bits. A parsed 0.5 takes this path, but 0.1
        // has no exact binary64, is kept as decimal text and falls to the branch below.
        uint64_t bits;
        const double d = n.ToDouble();
        std::memcpy(&bits, &d, 8);
        PutHead(out, 0xcb, bits, 8);
      } else {
        // Integral doubles beyond int64 and decimal texts are written as strings with every digit,
        // so the reader loses no precision.
        PutStr(out, n.Text(true));
      }
      return;
    }
    case Kind::kList:
    case Kind::kSet: {
      const ValueList& items = v.items();
      PutLen(out, items.size(), 0x90, 0xdc, 0xdd, 15);
      for (const auto& e : items) Encode(out, e, o);
      return;
    }
    case Kind::kMap: {
      const ValueMap& entries = v.entries();
      PutLen(out, entries.size(), 0x80, 0xde, 0xdf, 15);
      for (const auto& [k, e] : entries) {
        PutStr(out, k);
        Encode(out, e, o);
      }
      return;
    }
    case Kind::kObject: {
      const ValueList& attrs = v.attrs();
      const AttributeTypes& names = v.type().attrs();
      PutLen(out, attrs.size(), 0x80, 0xde, 0xdf, 15);
      for (size_t i = 0; i < attrs.size(); ++i) {
        // names[i] belongs to attrs[i]. Writing in type order is also what lets DecodeMap append
        // the values without searching by name.
        PutStr(out, names[i].first);
        Encode(out, attrs[i], o);
      }
      return;
    }
    case Kind::kDynamic:
      out.Put('\xc0');
      return;
  }
}

// Each value is built once, in place: a failure is kept in err_ (the first one ends the
// decoding) rather than carried up in a result wrapper.
class Decoder {
 public:
  // The input is only viewed and must outlive the decoder; strings and keys are copied when they
  // become part of a value.
  explicit Decoder(std::string_view b) : b_(b) {}

  Value Decode(const Type& t, int depth) {
    // Bounds the recursion, and with it the stack that nested input can use. The top value has
    // depth 0, so depth 64 is still read and 65 fails.
    if (depth > kMaxDepth) return Fail("value nested too deeply");
    if (pos_ >= b_.size()) return Fail("unexpected end of data");
    const uint8_t c = Peek();
    // Nil is accepted for every type and gives a null of the expected one; a dynamic null
    // therefore never reaches DecodeDynamic.
    if (c == 0xc0) {
      ++pos_;
      return Value::Null(t);
    }
    // Any extension item stands for an unknown of the expected type, whatever its extension type
    // and payload, which are skipped.
    if (IsExt(c)) {
      if (!SkipExt()) return Value();
      return Value::Unknown(t);
    }
    switch (t.kind()) {
      case Kind::kString: {
        std::string_view s;
        if (!ReadBytes(&s)) return Value();
        return Value::String(std::string(s));
      }
      case Kind::kNumber:
        return DecodeNumber();
      case Kind::kBool:
        if (c == 0xc2 || c == 0xc3) {
          ++pos_;
          return Value::Bool(c == 0xc3);
        }
        return Fail("bool is required");
      case Kind::kList:
      case Kind::kSet:
        return DecodeArray(t, depth);
      case Kind::kMap:
      case Kind::kObject:
        return DecodeMap(t, depth);
      case Kind::kDynamic:
        return DecodeDynamic(depth);
    }
    return Fail("unsupported type");
  }

  bool AtEnd() const { return pos_ == b_.size(); }
  const base::Status& error() const { return err_; }

 private:
  static constexpr int kMaxDepth = 64;

  uint8_t Peek() const { return static_cast<uint8_t>(b_[pos_]); }

  // Attribute names are short: compared without a call into the library.
  static bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && base::SameBytes(a.data(), b.data(), a.size());
  }
  static bool IsExt(uint8_t c) { return (c >= 0xd4 && c <= 0xd8) || (c >= 0xc7 && c <= 0xc9); }
  Value Fail(base::ErrorPtr err) {
    // Later failures are dropped, so the message names the original cause. The empty Value lets
    // callers write `return Fail(...)`.
    if (!err_) err_ = std::move(err);
    return Value();
  }
  Value Fail(std::string_view what) { return Fail(base::Errorf("msgpack: %s", std::string(what))); }

  bool Take(size_t n, std::string_view* out) {
    // Compared by subtraction because pos_ never passes the end, whereas pos_ + n might overflow.
    // On failure the cursor stays put.
    if (b_.size() - pos_ < n) return false;
    *out = b_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool ReadBE(int bytes, uint64_t* v) {
    if (b_.size() - pos_ < static_cast<size_t>(bytes)) return false;
    *v = 0;
    // The bytes 0x01 0x2c give 1, then 1 * 256 + 44 = 300.
    for (int i = 0; i < bytes; ++i) *v = (*v << 8) | static_cast<uint8_t>(b_[pos_++]);
    return true;
  }

  bool SkipExt() {
    const uint8_t c = Peek();
    ++pos_;
    uint64_t len = 0;
    if (c >= 0xd4 && c <= 0xd8) {
      // The fixed-size markers double from 1 to 16 bytes: 0xd6 means 1 << 2 = 4.
      len = uint64_t{1} << (c - 0xd4);
    } else if (!ReadBE(c == 0xc7 ? 1 : (c == 0xc8 ? 2 : 4), &len)) {
      Fail("unexpected end of data");
      return false;
    }
    std::string_view skip;
    // One extension type byte comes before the payload and is not counted in its length.
    if (!Take(1, &skip) || !Take(len, &skip)) {
      Fail("unexpected end of data");
      return false;
    }
    return true;
  }

  // Reads a str or bin item; false (with the error kept) when the next item is neither. Most
  // are short strings (attribute names, values), read here at once.
  bool ReadBytes(std::string_view* out, bool keep_error = true) {
    if (pos_ < b_.size()) {
      const uint8_t c = Peek();
      const size_t len = c & 0x1f;
      // The comparison is strict because the marker takes a byte too: a 3-byte string needs 4
      // bytes left. A short string that does not fit goes to ReadLongBytes, which reports the
      // error.
      if ((c & 0xe0) == 0xa0 && b_.size() - pos_ > len) {
        *out = std::string_view(b_.data() + pos_ + 1, len);
        pos_ += 1 + len;
        return true;
      }
    }
    return ReadLongBytes(out, keep_error);
  }

  // Repeats the short form so that error reporting stays in one place. The cursor may already be
  // past the marker on failure, so callers must give up rather than try another reading.
  bool ReadLongBytes(std::string_view* out, bool keep_error) {
    const auto fail = [&](std::string_view what) {
      if (keep_error) Fail(what);
      return false;
    };
    if (pos_ >= b_.size()) return fail("unexpected end of data");
    const uint8_t c = Peek();
    uint64_t len = 0;
    if ((c & 0xe0) == 0xa0) {
      ++pos_;
      len = c & 0x1f;
    } else if (c == 0xd9 || c == 0xc4) {
      ++pos_;
      if (!ReadBE(1, &len)) return fail("unexpected end of data");
    } else if (c == 0xda || c == 0xc5) {
      ++pos_;
      if (!ReadBE(2, &len)) return fail("unexpected end of data");
    } else if (c == 0xdb || c == 0xc6) {
      ++pos_;
      if (!ReadBE(4, &len)) return fail("unexpected end of data");
    } else {
      return fail("string is required");
    }
    if (!Take(len, out)) return fail("string length exceeds the data");
    return true;
  }

  Value DecodeNumber() {
    const uint8_t c = Peek();
    if (c < 0x80) {
      ++pos_;
      return Value::Int(c);
    }
    // The byte is its own value in two's complement: 0xfb reads as -5.
    if (c >= 0xe0) {
      ++pos_;
      return Value::Int(static_cast<int8_t>(c));
    }
    uint64_t raw = 0;
    const auto read = [&](int bytes) -> bool {
      ++pos_;
      return ReadBE(bytes, &raw);
    };
    switch (c) {
      case 0xcc:
      case 0xcd:
      case 0xce:
        // The width follows from the marker: 0xcc, 0xcd and 0xce read 1, 2 and 4 bytes. A break
        // here and below leads to the error after the switch.
        if (!read(1 << (c - 0xcc))) break;
        return Value::Int(static_cast<int64_t>(raw));
      case 0xcf:
        if (!read(8)) break;
        // The upper half of uint64 does not fit int64 and a cast would turn it negative, so it
        // goes through decimal text, which keeps 18446744073709551615 exact.
        if (raw > static_cast<uint64_t>(INT64_MAX)) return NumberFromText(std::to_string(raw));
        return Value::Int(static_cast<int64_t>(raw));
      case 0xd0:
        if (!read(1)) break;
        // Narrowing to the encoded width restores the sign: raw 0x9c is 156 as unsigned but -100
        // as int8_t. The 2- and 4-byte cases rely on the same step.
        return Value::Int(static_cast<int8_t>(raw));
      case 0xd1:
        if (!read(2)) break;
        return Value::Int(static_cast<int16_t>(raw));
      case 0xd2:
        if (!read(4)) break;
        return Value::Int(static_cast<int32_t>(raw));
      case 0xd3:
        if (!read(8)) break;
        return Value::Int(static_cast<int64_t>(raw));
      case 0xca: {
        if (!read(4)) break;
        const auto bits = static_cast<uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, 4);
        // Refused here because Number::Float would turn NaN into 0 without notice. Infinities
        // pass.
        if (std::isnan(f)) return Fail("NaN is not a number");
        return Value::NumberVal(Number::Float(f));
      }
      case 0xcb: {
        if (!read(8)) break;
        double d;
        std::memcpy(&d, &raw, 8);
        if (std::isnan(d)) return Fail("NaN is not a number");
        return Value::NumberVal(Number::Float(d));
      }
      default: {
        std::string_view s;
        // The marker has not been consumed yet, so text can still be read from it. The reader's
        // own error is suppressed in favour of one that asks for a number.
        if (!ReadBytes(&s, /*keep_error=*/false)) return Fail("number is required");
        return NumberFromText(s);
      }
    }
    return Fail("unexpected end of data");
  }

  Value NumberFromText(std::string_view text) {
    auto n = Number::Parse(text);
    if (!n.ok()) return Fail(base::Errorf("msgpack: %v", n.error()));
    return Value::NumberVal(std::move(*n));
  }

  // Reads the length of an array (fix_mask 0x90) or map (0x80); most fit in the marker byte
  // and are read here at once.
  bool ReadLen(uint8_t fix_mask, uint8_t fix_max, uint8_t c16, uint8_t c32, const char* what,
               uint64_t* len) {
    if (pos_ < b_.size()) {
      const uint8_t c = Peek();
      const uint64_t n = c & fix_max;
      const uint64_t per = fix_mask == 0x80 ? 2 : 1;
      // The 1 is the marker byte. A map of 3 entries with 5 bytes left gives (5 - 1) / 2 = 2, too
      // few, and leaves the error to ReadLongLen.
      if ((c & ~fix_max) == fix_mask && n <= (b_.size() - pos_ - 1) / per) {
        ++pos_;
        *len = n;
        return true;
      }
    }
    return ReadLongLen(fix_mask, fix_max, c16, c32, what, len);
  }

  bool ReadLongLen(uint8_t fix_mask, uint8_t fix_max, uint8_t c16, uint8_t c32, const char* what,
                   uint64_t* len) {
    const auto fail = [&](std::string_view why) {
      Fail(why);
      return false;
    };
    if (pos_ >= b_.size()) return fail("unexpected end of data");
    const uint8_t c = Peek();
    uint64_t n = 0;
    if ((c & ~fix_max) == fix_mask) {
      ++pos_;
      n = c & fix_max;
    } else if (c == c16) {
      ++pos_;
      if (!ReadBE(2, &n)) return fail("unexpected end of data");
    } else if (c == c32) {
      ++pos_;
      if (!ReadBE(4, &n)) return fail("unexpected end of data");
    } else {
      return fail(what);
    }
    // Every element takes at least one byte (two for a map entry).
    const uint64_t per = fix_mask == 0x80 ? 2 : 1;
    // The callers reserve space for n items at once, so a 32-bit count backed by a few bytes has
    // to be refused before it reaches them.
    if (n > (b_.size() - pos_) / per) return fail("length exceeds the data");
    *len = n;
    return true;
  }

  Value DecodeArray(const Type& t, int depth) {
    uint64_t n = 0;
    if (!ReadLen(0x90, 0x0f, 0xdc, 0xdd,
                 t.kind() == Kind::kSet ? "set is required" : "list is required", &n)) {
      return Value();
    }
    ValueList items;
    items.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
      items.push_back(Decode(t.elem(), depth + 1));
      // Checked after each element, because the remaining bytes cannot be interpreted once one has
      // failed.
      if (err_) return Value();
    }
    if (t.kind() == Kind::kSet) return Value::SetOfType(t, std::move(items));
    return Value::ListOfType(t, std::move(items));
  }

  Value DecodeMap(const Type& t, int depth) {
    uint64_t n = 0;
    if (!ReadLen(0x80, 0x0f, 0xde, 0xdf,
                 t.kind() == Kind::kObject ? "object is required" : "map is required", &n)) {
      return Value();
    }
    if (t.kind() == Kind::kMap) {
      ValueMap entries;
      entries.reserve(n);
      for (uint64_t i = 0; i < n; ++i) {
        std::string_view k;
        if (!ReadBytes(&k)) return Value();
        Value e = Decode(t.elem(), depth + 1);
        if (err_) return Value();
        entries.emplace_back(std::string(k), std::move(e));
      }
      return Value::MapOfType(t, std::move(entries));
    }
    const auto& attrs = t.attrs();
    // With the count equal, and unknown or repeated names refused in DecodeObjectByName, every
    // attribute is certain to have been given once.
    if (n != attrs.size()) {
      return Fail(base::Errorf("msgpack: an object with %d attributes is required (%d given)",
                               attrs.size(), n));
    }
    // Terraform writes the attributes in name order, as the type holds them: the values are
    // appended while the names follow that order, and placed by name from the first one that
    // does not.
    ValueList values;
    values.reserve(attrs.size());
    for (size_t i = 0; i < attrs.size(); ++i) {
      std::string_view k;
      if (!ReadBytes(&k)) return Value();
      // The name is already consumed and cannot be read again, so it is handed over with the
      // values decoded so far.
      if (!SameName(attrs[i].first, k)) return DecodeObjectByName(t, depth, k, std::move(values));
      values.push_back(Decode(attrs[i].second, depth + 1));
      if (err_) return Value();
    }
    return Value::ObjectFromList(t, std::move(values));
  }

  // The rest of an object whose attribute `k` (already read) is out of name order; `values`
  // holds the attributes before it.
  Value DecodeObjectByName(const Type& t, int depth, std::string_view k, ValueList values) {
    const auto& attrs = t.attrs();
    const size_t done = values.size();
    std::vector<bool> seen(attrs.size(), false);
    // The attributes read in order fill the first `done` positions; marking them lets a later
    // repeat be detected.
    std::fill_n(seen.begin(), done, true);
    values.resize(attrs.size());
    for (size_t i = done; i < attrs.size(); ++i) {
      // The first round uses the name passed in. For a type with a, b, c and input a, c, b, `done`
      // is 1: c goes to index 2, then b is read and goes to index 1.
      if (i > done && !ReadBytes(&k)) return Value();
      const int found = t.AttrIndex(k);
      if (found < 0) return Fail(base::Errorf("msgpack: unsupported attribute %q", std::string(k)));
      const auto idx = static_cast<size_t>(found);
      if (seen[idx]) return Fail(base::Errorf("msgpack: duplicate attribute %q", std::string(k)));
      seen[idx] = true;
      values[idx] = Decode(attrs[idx].second, depth + 1);
      if (err_) return Value();
    }
    return Value::ObjectFromList(t, std::move(values));
  }

  // A dynamic value carries its own type: an array of the type as JSON text, then the value
  // encoded in that type.
  Value DecodeDynamic(int depth) {
    uint64_t n = 0;
    if (!ReadLen(0x90, 0x0f, 0xdc, 0xdd, "dynamic value is required", &n)) return Value();
    if (n != 2) return Fail("dynamic value must be a two-element array");
    std::string_view tj;
    if (!ReadBytes(&tj)) return Value();
    auto t = Type::FromJson(tj);
    if (!t.ok()) return Fail(base::Errorf("msgpack: %v", t.error()));
    // The wrapper counts as a level, so dynamics nested in dynamics also reach the depth limit.
    return Decode(*t, depth + 1);
  }

  std::string_view b_;
  size_t pos_ = 0;
  base::Status err_;
};

}  // namespace

std::string EncodeMsgpack(const Value& v, const MsgpackEncodeOptions& options) {
  // Returning before an Out exists leaves the thread's size hint as the last real value set it.
  if (v.is_null()) return "\xc0";
  Out out;
  Encode(out, v, options);
  return std::move(out).Take();
}

base::Result<Value> DecodeMsgpack(std::string_view bytes, const Type& type) {
  if (bytes == "\xc0") return Value::Null(type);  // an absent state or configuration
  Decoder d(bytes);
  Value v = d.Decode(type, 0);
  // The error comes first: a failed decode usually stops in mid-input, and the leftover bytes
  // would hide the real cause.
  if (d.error()) return d.error();
  if (!d.AtEnd()) return base::NewError("msgpack: extra data after the value");
  return v;
}

}  // namespace veltorune::sdk
