/*
 * Turns an integer-to-boolean map into a binary object message and back. Writing is one straight
 * pass that emits fixed object ids, so the order of the calls is the format itself. Reading has
 * two stages: Parse walks the records, filling a table of objects by id, and Interpret then
 * follows references from the root through that table to rebuild the map. Interpret relies on a
 * successful Parse, because only then does each class object hold one value per member name.
 * Errors travel as a false return, with the first reason kept.
 */
#include "record/nrbf.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace nrbf {
namespace {

// Type names that the format's standard reader expects for this map; they are part of the stored
// bytes and must stay exactly as written.
constexpr std::string_view kLibrarySuffix =
    ", mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
// These strings are built at start-up from one another in the order they stand here, so a
// definition must stay below the ones it uses. Each argument name carries its own brackets, and
// the generic names add the outer pair.
const std::string kIntName = std::string("[System.Int32") + std::string(kLibrarySuffix) + "]";
const std::string kBoolName = std::string("[System.Boolean") + std::string(kLibrarySuffix) + "]";
const std::string kMapClass = "System.Collections.Generic.Dictionary`2[" + kIntName + "," + kBoolName + "]";
const std::string kComparerClass = "System.Collections.Generic.GenericEqualityComparer`1[" + kIntName + "]";
const std::string kPairClass =
    "System.Collections.Generic.KeyValuePair`2[" + kIntName + "," + kBoolName + "]";

// The values are the tag bytes that open each record in the stream, so they must not be
// renumbered.
enum Record : std::uint8_t {
    kSerializedStreamHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
};

// How a member or element is stored. The reader's range checks compare with kPrimitiveArray, which
// therefore has to stay the largest value.
enum BinaryType : std::uint8_t {
    kPrimitive = 0,
    kString = 1,
    kObject = 2,
    kSystemClass = 3,
    kClass = 4,
    kObjectArray = 5,
    kStringArray = 6,
    kPrimitiveArray = 7,
};

// Value 4 is unassigned, so the reader's type checks reject it by number, along with 0 and
// anything above kStringPrimitive.
enum Primitive : std::uint8_t {
    kBoolean = 1,
    kByte = 2,
    kChar = 3,
    kDecimal = 5,
    kDouble = 6,
    kInt16 = 7,
    kInt32 = 8,
    kInt64 = 9,
    kSByte = 10,
    kSingle = 11,
    kTimeSpan = 12,
    kDateTime = 13,
    kUInt16 = 14,
    kUInt32 = 15,
    kUInt64 = 16,
    kNull = 17,
    kStringPrimitive = 18,
};

// ---------------------------------------------------------------------------------------------
// Writer

class Out {
  public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    // Writes the low byte first whatever the machine's byte order. The unsigned copy keeps the
    // shifts free of sign bits, so -4 becomes FC FF FF FF.
    void I32(std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    // The length goes first, in groups of seven bits with the lowest group leading; the top bit of
    // a byte says that another follows. A length of 300 gives AC 02. The loop tests at its end, so
    // an empty string still writes its single zero byte.
    void Str(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n != 0) b |= 0x80;
            bytes.push_back(b);
        } while (n != 0);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<std::uint8_t> bytes;
};

// ---------------------------------------------------------------------------------------------
// Reader: parses the whole object graph of one message, then interprets it.

constexpr int kMaxDepth = 64;
// Far above any map of the game; keeps a hostile length from exhausting memory.
constexpr std::int64_t kMaxElements = 1 << 16;

// Stays a bare id during parsing, since the object it names may come later in the stream, as the
// writer's objects 2 and 3 do.
struct Ref {
    std::int32_t id;
};
// As the first alternative of Value it is also the default, which is why growing a vector of
// values fills it with nulls.
struct Null {};
// A member or element value: a primitive (as the widest type that holds it), a string, a
// reference to an object by id (inline objects are stored in the table too), or null.
using Value = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Ref>;

// Class description shared by the objects that use it. When hasTypes is set, both type vectors run
// parallel to memberNames; otherwise they are empty and each member is read as a tagged record.
struct ClassInfo {
    std::string name;
    std::vector<std::string> memberNames;
    bool hasTypes = false;
    std::vector<std::uint8_t> binaryTypes;
    std::vector<std::uint8_t> primitiveTypes;  // for kPrimitive and kPrimitiveArray members
};

// For a class object, values[i] belongs to info->memberNames[i]. A string object has neither info
// nor the array flag and holds its text as the single value.
struct Object {
    std::shared_ptr<const ClassInfo> info;  // null for arrays and strings
    std::vector<Value> values;              // members, or array elements
    bool isArray = false;
};

// Single-use parser over bytes it does not own, so the input must outlive it. Parse has to succeed
// before Interpret is called. The small read helpers move the position only after checking the
// remaining length, so the position never passes the end of the input.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    bool Parse(std::string* error);
    std::optional<IntBoolMap> Interpret(std::string* error);

  private:
    // Keeps the first reason, so a later failure cannot hide the cause. It returns false so that
    // callers can use it in a return or at the end of an && chain.
    bool Fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
        return false;
    }
    // Subtracting keeps the test exact for huge lengths, where adding n to the position could wrap
    // around. It depends on the position never exceeding the size.
    bool Need(std::size_t n) {
        if (data_.size() - pos_ < n) return Fail("message is truncated at byte " + std::to_string(pos_));
        return true;
    }
    bool U8(std::uint8_t* v) {
        if (!Need(1)) return false;
        *v = data_[pos_++];
        return true;
    }
    // Joins n bytes, lowest first, into an unsigned value: 01 02 gives 513. The result has 64
    // bits, so n must not be above 8. Sign handling is left to the caller.
    bool Raw(std::size_t n, std::uint64_t* v) {
        if (!Need(n)) return false;
        std::uint64_t r = 0;
        for (std::size_t i = 0; i < n; ++i) r |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
        pos_ += n;
        *v = r;
        return true;
    }
    bool I32(std::int32_t* v) {
        std::uint64_t r = 0;
        if (!Raw(4, &r)) return false;
        *v = static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
        return true;
    }
    // Reads a length or count and refuses a negative one, so callers can convert the result to an
    // unsigned size without it turning into a huge number.
    bool Count(std::int32_t* v, const char* what) {
        if (!I32(v)) return false;
        if (*v < 0) return Fail(std::string("negative ") + what);
        return true;
    }
    // Reverses the length prefix that the writer's Str produces, then copies that many bytes.
    bool Str(std::string* s) {
        std::uint32_t n = 0;
        for (int shift = 0;; shift += 7) {
            std::uint8_t b = 0;
            if (!U8(&b)) return false;
            // The fifth byte supplies bits 28 and up, and only its low three bits may be set,
            // which limits the length to 31 bits. The mask also covers the continuation bit, so
            // the loop ends here at the latest and the shift stays below 32.
            if (shift == 28 && (b & 0xF8) != 0) return Fail("string length out of range");
            n |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        if (!Need(n)) return false;
        s->assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
        pos_ += n;
        return true;
    }

    bool PrimitiveValue(std::uint8_t type, Value* v);
    bool ClassInfoAndTypes(bool withTypes, bool withLibrary, std::shared_ptr<ClassInfo>* info);
    bool AddObject(std::int32_t id, Object obj);
    // Reads one record that stands for a value (member or element). `nulls` receives the extra
    // count of a multiple-null record.
    bool ValueRecord(Value* v, std::int64_t* nulls, int depth);
    bool ObjectRecord(std::uint8_t tag, std::int32_t* id, int depth);
    bool ClassValues(std::int32_t id, std::shared_ptr<const ClassInfo> info, int depth);
    bool ArrayElements(std::int32_t id, std::int64_t count, std::uint8_t binaryType, std::uint8_t primitive,
                       int depth);
    bool ElementsByRecord(Object* obj, std::int64_t count, int depth);

    // Borrowed view of the input; strings are copied out of it.
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    // Empty until the first failure.
    std::string error_;
    // Taken from the stream header; Interpret starts from the object with this id.
    std::int32_t rootId_ = 0;
    // Objects by id, both top-level ones and those found inline in members or elements. AddObject
    // keeps the ids unique.
    std::unordered_map<std::int32_t, Object> objects_;
    // Class descriptions by the id of the object that introduced them, for later records that give
    // only that id.
    std::unordered_map<std::int32_t, std::shared_ptr<const ClassInfo>> metadata_;
    // Array elements announced so far in the whole message, so that many moderate arrays meet the
    // same limit as one large array.
    std::int64_t elements_ = 0;
};

// Reads one untagged value whose type is already known. Signed types, and unsigned ones up to 32
// bits, end up as int64, so Interpret needs to look at one integer alternative only; a 64-bit
// unsigned value keeps its own.
bool Reader::PrimitiveValue(std::uint8_t type, Value* v) {
    std::uint64_t r = 0;
    switch (type) {
        case kBoolean:
            if (!Raw(1, &r)) return false;
            // Only 0 and 1 are accepted, so one truth value cannot appear in several encodings.
            if (r > 1) return Fail("boolean value " + std::to_string(r));
            *v = r != 0;
            return true;
        case kByte:
            if (!Raw(1, &r)) return false;
            *v = static_cast<std::int64_t>(r);
            return true;
        case kSByte:
            if (!Raw(1, &r)) return false;
            *v = static_cast<std::int64_t>(static_cast<std::int8_t>(r));
            return true;
        case kInt16:
            if (!Raw(2, &r)) return false;
            *v = static_cast<std::int64_t>(static_cast<std::int16_t>(r));
            return true;
        case kUInt16:
            if (!Raw(2, &r)) return false;
            *v = static_cast<std::int64_t>(r);
            return true;
        // Narrowing to 32 bits before widening restores the sign: FF FF FF FF becomes -1, not
        // 4294967295.
        case kInt32:
            if (!Raw(4, &r)) return false;
            *v = static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(r)));
            return true;
        case kUInt32:
            if (!Raw(4, &r)) return false;
            *v = static_cast<std::int64_t>(r);
            return true;
        case kInt64:
        case kTimeSpan:
        case kDateTime:
            if (!Raw(8, &r)) return false;
            *v = static_cast<std::int64_t>(r);
            return true;
        case kUInt64:
            if (!Raw(8, &r)) return false;
            *v = r;
            return true;
        // The bits are copied with memcpy because reading an integer through a float pointer is
        // undefined behaviour.
        case kSingle: {
            if (!Raw(4, &r)) return false;
            float f = 0;
            auto u = static_cast<std::uint32_t>(r);
            std::memcpy(&f, &u, 4);
            *v = static_cast<double>(f);
            return true;
        }
        case kDouble: {
            if (!Raw(8, &r)) return false;
            double d = 0;
            std::memcpy(&d, &r, 8);
            *v = d;
            return true;
        }
        case kChar: {
            // One UTF-8 encoded character.
            std::uint8_t lead = 0;
            if (!U8(&lead)) return false;
            // The top bits of the lead byte tell how many bytes follow: C3 shifted right by 5 is
            // 6, so one more belongs to the character. 9 marks a lead byte that fits no pattern,
            // such as a stray continuation byte.
            std::size_t more = lead < 0x80         ? 0
                               : (lead >> 5) == 6  ? 1
                               : (lead >> 4) == 14 ? 2
                               : (lead >> 3) == 30 ? 3
                                                   : 9;
            if (more == 9) return Fail("bad character value");
            if (!Need(more)) return false;
            std::string s(1, static_cast<char>(lead));
            s.append(reinterpret_cast<const char*>(data_.data() + pos_), more);
            pos_ += more;
            *v = std::move(s);
            return true;
        }
        // A decimal is stored as length-prefixed text and stays text here.
        case kDecimal:
        case kStringPrimitive: {
            std::string s;
            if (!Str(&s)) return false;
            *v = std::move(s);
            return true;
        }
        // Takes no bytes from the input. The callers refuse this type before getting here, so
        // arrays and members cannot grow without using up input.
        case kNull:
            *v = Null{};
            return true;
        default:
            return Fail("unknown primitive type " + std::to_string(type));
    }
}

// Reads a class description in stream order: name, member count, member names, type bytes, extra
// type details, library id. Type names and library ids are read only to move past them; nothing
// later uses them.
bool Reader::ClassInfoAndTypes(bool withTypes, bool withLibrary, std::shared_ptr<ClassInfo>* out) {
    auto info = std::make_shared<ClassInfo>();
    std::int32_t count = 0;
    if (!Str(&info->name) || !Count(&count, "member count")) return false;
    // Every member takes at least one byte, so a count beyond the input is malformed.
    if (static_cast<std::size_t>(count) > data_.size() - pos_) return Fail("member count beyond the message");
    info->memberNames.resize(static_cast<std::size_t>(count));
    for (auto& name : info->memberNames)
        if (!Str(&name)) return false;
    info->hasTypes = withTypes;
    if (withTypes) {
        info->binaryTypes.resize(info->memberNames.size());
        info->primitiveTypes.assign(info->memberNames.size(), 0);
        // The type bytes of all members come first and their details follow as a second group, so
        // this needs two loops. Merging them would misread any class with more than one member.
        for (auto& t : info->binaryTypes) {
            if (!U8(&t)) return false;
            if (t > kPrimitiveArray) return Fail("unknown member type " + std::to_string(t));
        }
        for (std::size_t i = 0; i < info->binaryTypes.size(); ++i) {
            std::uint8_t t = info->binaryTypes[i];
            if (t == kPrimitive || t == kPrimitiveArray) {
                if (!U8(&info->primitiveTypes[i])) return false;
                if (info->primitiveTypes[i] == kNull || info->primitiveTypes[i] == 0 ||
                    info->primitiveTypes[i] == 4 || info->primitiveTypes[i] > kStringPrimitive) {
                    return Fail("unknown primitive member type");
                }
            } else if (t == kSystemClass) {
                std::string name;
                if (!Str(&name)) return false;
            } else if (t == kClass) {
                std::string name;
                std::int32_t library = 0;
                if (!Str(&name) || !I32(&library)) return false;
            }
        }
    }
    if (withLibrary) {
        std::int32_t library = 0;
        if (!I32(&library)) return false;
    }
    *out = std::move(info);
    return true;
}

// Id 0 and repeated ids are refused, so a reference can mean one object at most. Negative ids are
// valid; the writer gives them to its pairs.
bool Reader::AddObject(std::int32_t id, Object obj) {
    if (id == 0) return Fail("object id 0");
    if (!objects_.emplace(id, std::move(obj)).second)
        return Fail("object id " + std::to_string(id) + " twice");
    return true;
}

// Reads the member values that follow a class description. The id is claimed before the members
// are read, so a nested object that reuses it fails at once.
bool Reader::ClassValues(std::int32_t id, std::shared_ptr<const ClassInfo> info, int depth) {
    if (!AddObject(id, Object{info, {}, false})) return false;
    std::vector<Value> values(info->memberNames.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A member declared primitive is stored as bare bytes with no tag. Any other member, or
        // any member of a class without type information, starts with a record tag.
        if (info->hasTypes && info->binaryTypes[i] == kPrimitive) {
            if (!PrimitiveValue(info->primitiveTypes[i], &values[i])) return false;
        } else {
            std::int64_t nulls = 0;
            if (!ValueRecord(&values[i], &nulls, depth + 1)) return false;
            // A run of nulls would stand for several members at once, while this loop gives each
            // member its own record.
            if (nulls != 0) return Fail("multiple-null record among class members");
        }
    }
    // The values go into the table only when complete; until then the entry made above is an empty
    // placeholder.
    objects_[id].values = std::move(values);
    return true;
}

// Fills an array whose elements are tagged records. One record may cover several elements: in an
// array of 5, one reference followed by a run of 4 nulls ends the loop after two records.
bool Reader::ElementsByRecord(Object* obj, std::int64_t count, int depth) {
    std::vector<Value> values;
    for (std::int64_t i = 0; i < count;) {
        Value v;
        std::int64_t nulls = 0;
        if (!ValueRecord(&v, &nulls, depth + 1)) return false;
        if (nulls > 0) {
            // Checked before the resize, so a run cannot push the array past its declared length.
            if (nulls > count - i) return Fail("more nulls than array elements");
            values.resize(values.size() + static_cast<std::size_t>(nulls));
            i += nulls;
        } else {
            values.push_back(std::move(v));
            ++i;
        }
    }
    obj->values = std::move(values);
    return true;
}

bool Reader::ArrayElements(std::int32_t id, std::int64_t count, std::uint8_t binaryType,
                           std::uint8_t primitive, int depth) {
    // The sum is 64-bit and a count comes from 32-bit lengths, so adding before the check cannot
    // overflow; going over the limit ends the parse.
    elements_ += count;
    if (count > kMaxElements || elements_ > kMaxElements) return Fail("too many array elements");
    if (!AddObject(id, Object{nullptr, {}, true})) return false;
    Object filled{nullptr, {}, true};
    if (binaryType == kPrimitive) {
        if (primitive == kNull || primitive == kStringPrimitive || primitive == 0 || primitive == 4 ||
            primitive > kStringPrimitive) {
            return Fail("unknown primitive element type");
        }
        // Each element takes at least one byte.
        if (static_cast<std::size_t>(count) > data_.size() - pos_)
            return Fail("array longer than the message");
        filled.values.resize(static_cast<std::size_t>(count));
        for (auto& v : filled.values)
            if (!PrimitiveValue(primitive, &v)) return false;
    } else if (!ElementsByRecord(&filled, count, depth)) {
        return false;
    }
    objects_[id].values = std::move(filled.values);
    return true;
}

// Reads the rest of an object record whose tag has already been consumed, stores the object and
// hands back its id. It calls itself indirectly through ClassValues and ArrayElements, which pass
// the depth on to ValueRecord raised by one.
bool Reader::ObjectRecord(std::uint8_t tag, std::int32_t* id, int depth) {
    // Each nested object uses stack space, so the limit turns excessive nesting into an ordinary
    // error instead of a stack overflow.
    if (depth > kMaxDepth) return Fail("objects nested too deeply");
    switch (tag) {
        case kClassWithId: {
            std::int32_t metadataId = 0;
            if (!I32(id) || !I32(&metadataId)) return false;
            // The description must have been read earlier. In the writer's output the pair with id
            // -5 names -4 here and so reuses the first pair's description.
            auto it = metadata_.find(metadataId);
            if (it == metadata_.end()) return Fail("class record refers to unknown metadata");
            return ClassValues(*id, it->second, depth);
        }
        case kSystemClassWithMembers:
        case kClassWithMembers:
        case kSystemClassWithMembersAndTypes:
        case kClassWithMembersAndTypes: {
            if (!I32(id)) return false;
            std::shared_ptr<ClassInfo> info;
            bool withTypes = tag == kSystemClassWithMembersAndTypes || tag == kClassWithMembersAndTypes;
            bool withLibrary = tag == kClassWithMembers || tag == kClassWithMembersAndTypes;
            if (!ClassInfoAndTypes(withTypes, withLibrary, &info)) return false;
            // Registered before the values are read, so objects nested inside this one can already
            // refer to its description.
            metadata_[*id] = info;
            return ClassValues(*id, info, depth);
        }
        case kBinaryObjectString: {
            std::string s;
            if (!I32(id) || !Str(&s)) return false;
            return AddObject(*id, Object{nullptr, {Value(std::move(s))}, false});
        }
        case kBinaryArray: {
            std::uint8_t arrayType = 0;
            std::int32_t rank = 0;
            if (!I32(id) || !U8(&arrayType) || !Count(&rank, "array rank")) return false;
            if (arrayType > 5) return Fail("unknown array kind");
            if (rank < 1 || rank > 32) return Fail("array rank out of range");
            // Multiplies the dimensions into one element count; 3 by 4 gives 12, read as a flat
            // list. The total is at most 65536 before each multiplication and a length is below
            // 2^31, so the 64-bit product cannot overflow. Checking inside the loop preserves
            // that.
            std::int64_t total = 1;
            for (std::int32_t r = 0; r < rank; ++r) {
                std::int32_t length = 0;
                if (!Count(&length, "array length")) return false;
                total *= length;
                if (total > kMaxElements) return Fail("too many array elements");
            }
            // Array kinds from 3 up carry a lower bound for each dimension. The bounds are
            // skipped, because elements are kept by position only.
            if (arrayType >= 3) {
                for (std::int32_t r = 0; r < rank; ++r) {
                    std::int32_t lower = 0;
                    if (!I32(&lower)) return false;
                }
            }
            std::uint8_t elementType = 0;
            std::uint8_t primitive = 0;
            if (!U8(&elementType)) return false;
            if (elementType > kPrimitiveArray) return Fail("unknown element type");
            if (elementType == kPrimitive || elementType == kPrimitiveArray) {
                if (!U8(&primitive)) return false;
            } else if (elementType == kSystemClass) {
                std::string name;
                if (!Str(&name)) return false;
            } else if (elementType == kClass) {
                std::string name;
                std::int32_t library = 0;
                if (!Str(&name) || !I32(&library)) return false;
            }
            return ArrayElements(*id, total, elementType, primitive, depth);
        }
        case kArraySinglePrimitive: {
            std::int32_t length = 0;
            std::uint8_t primitive = 0;
            if (!I32(id) || !Count(&length, "array length") || !U8(&primitive)) return false;
            return ArrayElements(*id, length, kPrimitive, primitive, depth);
        }
        // Both kinds store their elements as tagged records, so they share one path; kObject here
        // simply selects reading by record.
        case kArraySingleObject:
        case kArraySingleString: {
            std::int32_t length = 0;
            if (!I32(id) || !Count(&length, "array length")) return false;
            return ArrayElements(*id, length, kObject, 0, depth);
        }
        // Only the tag has been read at this point, so the position less one is where the record
        // starts.
        default:
            return Fail("unexpected record type " + std::to_string(tag) + " at byte " +
                        std::to_string(pos_ - 1));
    }
}

// Reads one tagged record in a place where a value is due. For a multiple-null record it sets
// `nulls` and leaves `v` untouched, so callers have to look at `nulls` first.
bool Reader::ValueRecord(Value* v, std::int64_t* nulls, int depth) {
    *nulls = 0;
    // A library record may stand in front of the value it serves. It is skipped and the loop goes
    // on to the next tag, so the caller still gets a value.
    for (;;) {
        std::uint8_t tag = 0;
        if (!U8(&tag)) return false;
        switch (tag) {
            case kBinaryLibrary: {
                std::int32_t library = 0;
                std::string name;
                if (!I32(&library) || !Str(&name)) return false;
                continue;
            }
            case kMemberPrimitiveTyped: {
                std::uint8_t type = 0;
                if (!U8(&type)) return false;
                if (type == kNull || type == kStringPrimitive) return Fail("bad typed primitive");
                return PrimitiveValue(type, v);
            }
            case kMemberReference: {
                std::int32_t id = 0;
                if (!I32(&id)) return false;
                *v = Ref{id};
                return true;
            }
            case kObjectNull:
                *v = Null{};
                return true;
            case kObjectNullMultiple256: {
                std::uint8_t n = 0;
                if (!U8(&n)) return false;
                *nulls = n;
                return true;
            }
            case kObjectNullMultiple: {
                std::int32_t n = 0;
                if (!Count(&n, "null count")) return false;
                *nulls = n;
                return true;
            }
            case kMessageEnd:
            case kSerializedStreamHeader:
                return Fail("record " + std::to_string(tag) + " where a value was expected");
            // An inline object goes into the table and the value becomes a reference to it.
            // Interpret therefore treats inline and referenced objects alike; the writer's pairs
            // arrive this way.
            default: {
                std::int32_t id = 0;
                if (!ObjectRecord(tag, &id, depth)) return false;
                *v = Ref{id};
                return true;
            }
        }
    }
}

// Checks the header, then reads top-level records until the message-end tag. Reaching the end of
// the input without that tag is a failure. References are not resolved here, so they may point
// forward.
bool Reader::Parse(std::string* error) {
    std::uint8_t tag = 0;
    std::int32_t headerId = 0;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    // The chain stops at the first failure. Fail returns false, so each `||` passes when its
    // condition holds and otherwise records the reason.
    bool ok = U8(&tag) && (tag == kSerializedStreamHeader || Fail("no stream header")) && I32(&rootId_) &&
              I32(&headerId) && I32(&major) && I32(&minor) &&
              ((major == 1 && minor == 0) || Fail("unsupported format version"));
    while (ok) {
        if (!U8(&tag)) {
            ok = false;
            break;
        }
        if (tag == kMessageEnd) break;  // anything after the message is ignored
        if (tag == kBinaryLibrary) {
            std::int32_t library = 0;
            std::string name;
            ok = I32(&library) && Str(&name);
            // Goes back to the loop condition, which ends the loop if reading the library record
            // failed.
            continue;
        }
        std::int32_t id = 0;
        ok = ObjectRecord(tag, &id, 0);
    }
    if (!ok && error != nullptr) *error = error_;
    return ok;
}

// Rebuilds the map from the object table. Members are found by name, so their order in the class
// does not matter, and class names are not compared.
std::optional<IntBoolMap> Reader::Interpret(std::string* error) {
    auto fail = [&](std::string why) -> std::optional<IntBoolMap> {
        if (error != nullptr) *error = std::move(why);
        return std::nullopt;
    };
    // Needs an object with a class description, so the callers test `info` for null first.
    // Indexing values by the name's position works because ClassValues makes both the same length.
    auto member = [](const Object& obj, std::string_view name) -> const Value* {
        for (std::size_t i = 0; i < obj.info->memberNames.size(); ++i)
            if (obj.info->memberNames[i] == name) return &obj.values[i];
        return nullptr;
    };
    auto root = objects_.find(rootId_);
    if (root == objects_.end() || root->second.info == nullptr) return fail("root object is missing");
    // Only the presence of these two members is tested; their values have no effect on the
    // resulting map.
    if (member(root->second, "Version") == nullptr || member(root->second, "HashSize") == nullptr)
        return fail("root object is not a map");
    IntBoolMap map;
    const Value* pairs = member(root->second, "KeyValuePairs");
    // An absent or null pair array means an empty map, which matches the writer leaving the member
    // out when there are no pairs.
    if (pairs == nullptr || std::holds_alternative<Null>(*pairs)) return map;
    if (!std::holds_alternative<Ref>(*pairs)) return fail("KeyValuePairs is not an array");
    auto array = objects_.find(std::get<Ref>(*pairs).id);
    if (array == objects_.end() || !array->second.isArray) return fail("KeyValuePairs is not an array");
    for (const Value& element : array->second.values) {
        if (!std::holds_alternative<Ref>(element)) return fail("a pair is missing");
        auto pair = objects_.find(std::get<Ref>(element).id);
        if (pair == objects_.end() || pair->second.info == nullptr) return fail("a pair is not an object");
        const Value* key = member(pair->second, "key");
        const Value* value = member(pair->second, "value");
        if (key == nullptr || value == nullptr) return fail("a pair lacks its key or value");
        // The integer may have been stored in another width, so what counts is whether it fits 32
        // bits. A 64-bit unsigned value sits in another alternative and is refused here.
        if (!std::holds_alternative<std::int64_t>(*key) || std::get<std::int64_t>(*key) < INT32_MIN ||
            std::get<std::int64_t>(*key) > INT32_MAX) {
            return fail("a key is not a 32-bit integer");
        }
        if (!std::holds_alternative<bool>(*value)) return fail("a value is not a boolean");
        // emplace leaves an existing key alone and reports it, so a repeated key becomes an error
        // and neither value silently wins.
        if (!map.emplace(static_cast<std::int32_t>(std::get<std::int64_t>(*key)), std::get<bool>(*value))
                 .second)
            return fail("key " + std::to_string(std::get<std::int64_t>(*key)) + " twice");
    }
    return map;
}

}  // namespace

// The stored size has to match the growth sequence, not just be large enough: 3 pairs give 3, a
// fourth gives 7, and 18 give 37.
std::int32_t HashSizeForCount(std::int32_t count) {
    if (count <= 0) return 0;
    // NOTE: the bucket counts a map passes through when it grows by one pair at a time from empty:
    // each step takes the first entry of the growth table at or above twice the previous count.
    static constexpr std::int32_t kSteps[] = {3,      7,      17,     37,      89,      197,    431,
                                              919,    1931,   4049,   8419,    17519,   36353,  75431,
                                              156437, 324449, 672827, 1395263, 2893249, 5999471};
    for (std::int32_t size : kSteps)
        if (size >= count) return size;
    // Beyond the table the growth goes to the next prime p >= 2 * size with (p - 1) % 101 != 0.
    auto isPrime = [](std::int64_t n) {
        if (n % 2 == 0) return n == 2;
        for (std::int64_t d = 3; d * d <= n; d += 2)
            if (n % d == 0) return false;
        return true;
    };
    // Continues from the last table entry in 64 bits, so doubling does not overflow. Setting the
    // lowest bit makes the candidate odd, so steps of 2 test odd numbers only; the first candidate
    // after 5999471 is 11998943.
    std::int64_t size = kSteps[std::size(kSteps) - 1];
    while (size < count) {
        std::int64_t p = (2 * size) | 1;
        while (!(isPrime(p) && (p - 1) % 101 != 0)) p += 2;
        size = p;
    }
    return static_cast<std::int32_t>(size);
}

// For {5: true, 9: false} it writes Version 2, HashSize 3 and references to objects 2 and 3, then
// the comparer, then an array of two pairs with ids -4 and -5. An empty map has no pair member and
// no array.
std::vector<std::uint8_t> WriteIntBoolMap(const IntBoolMap& map) {
    const auto count = static_cast<std::int32_t>(map.size());
    Out out;
    // Stream header: root object 1, header id -1, format version 1.0.
    out.U8(kSerializedStreamHeader);
    out.I32(1);
    out.I32(-1);
    out.I32(1);
    out.I32(0);

    // The map object (1) with its members; the comparer is object 2 and the pair array object 3.
    out.U8(kSystemClassWithMembersAndTypes);
    out.I32(1);
    out.Str(kMapClass);
    // The member count, the names, the type bytes, the type details and the values must agree, so
    // each `count != 0` test below adds the fourth member's share to its own group.
    out.I32(count == 0 ? 3 : 4);
    out.Str("Version");
    out.Str("Comparer");
    out.Str("HashSize");
    if (count != 0) out.Str("KeyValuePairs");
    // One type byte per member in the order of the names, followed by the details in the same
    // order: a primitive type for the two integers, a class name for the others.
    out.U8(kPrimitive);
    out.U8(kSystemClass);
    out.U8(kPrimitive);
    if (count != 0) out.U8(kSystemClass);
    out.U8(kInt32);
    out.Str(kComparerClass);
    out.U8(kInt32);
    if (count != 0) out.Str(kPairClass + "[]");
    out.I32(count);  // Version: one change per added pair
    out.U8(kMemberReference);
    out.I32(2);
    out.I32(HashSizeForCount(count));
    if (count != 0) {
        out.U8(kMemberReference);
        out.I32(3);
    }

    out.U8(kSystemClassWithMembersAndTypes);
    out.I32(2);
    out.Str(kComparerClass);
    // The comparer has no members, so its record ends with this zero count.
    out.I32(0);

    if (count != 0) {
        out.U8(kBinaryArray);
        out.I32(3);
        out.U8(0);  // single-dimensional
        // Rank 1, then the single length. This array kind has no lower bounds, so the element type
        // comes next.
        out.I32(1);
        out.I32(count);
        out.U8(kSystemClass);
        out.Str(kPairClass);
        // NOTE: the pairs are value objects with negative ids following the three objects above;
        // the first one carries the class description and the others refer to it.
        std::int32_t id = -4;
        for (const auto& [key, value] : map) {
            if (id == -4) {
                out.U8(kSystemClassWithMembersAndTypes);
                out.I32(id);
                out.Str(kPairClass);
                out.I32(2);
                out.Str("key");
                out.Str("value");
                out.U8(kPrimitive);
                out.U8(kPrimitive);
                out.U8(kInt32);
                out.U8(kBoolean);
            } else {
                out.U8(kClassWithId);
                out.I32(id);
                out.I32(-4);
            }
            // Both members are declared primitive, so the key and value follow as bare bytes
            // without tags, five bytes for each pair.
            out.I32(key);
            out.U8(value ? 1 : 0);
            --id;
        }
    }
    out.U8(kMessageEnd);
    return std::move(out.bytes);
}

// A message of 300 bytes is padded to 512, while one of exactly 256 stays at 256. The padding
// comes after the message-end record, where Parse has already stopped, so ReadIntBoolMap accepts
// the buffer as it is.
std::vector<std::uint8_t> WriteIntBoolMapBuffer(const IntBoolMap& map) {
    std::vector<std::uint8_t> bytes = WriteIntBoolMap(map);
    std::size_t capacity = 256;
    while (capacity < bytes.size()) capacity *= 2;
    bytes.resize(capacity, 0);
    return bytes;
}

// Uses a fresh Reader for each call, so no objects or errors carry over. `error` may be null and
// is written only on failure.
std::optional<IntBoolMap> ReadIntBoolMap(std::span<const std::uint8_t> data, std::string* error) {
    Reader reader(data);
    if (!reader.Parse(error)) return std::nullopt;
    return reader.Interpret(error);
}

}  // namespace nrbf
