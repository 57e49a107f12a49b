/*
 * Reads JSON text into a value and writes values back to text. Reading checks for a byte order
 * mark and NUL bytes, then lets the SAX parser drive Builder, which attaches each value to the
 * innermost open container and stops the parse by returning false. The first failure recorded is
 * the one reported. Writing goes through one helper for both forms, which differ in how they treat
 * invalid UTF-8: one fails, the other replaces it.
 */
#include "support/json_reader.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace lumivane {

namespace {

// Builds the value bottom-up with an explicit stack: nlohmann's SAX parser is
// itself iterative, so no input can exhaust the call stack here.
class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // Keeps a reference, so the options must outlive the builder.
  explicit Builder(const JsonReadOptions& options) : options_(options) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
  // The second argument is the number's source text; it is dropped, so the original spelling of a
  // float is not kept.
  bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
  bool string(string_t& v) { return add(Json(std::move(v))); }
  bool binary(binary_t&) { return error(JsonErrorKind::syntax, "binary values are not JSON"); }

  bool start_object(std::size_t) { return start_container(Json::object()); }

  // Called inside an object, before that member's value arrives. The name is copied into the
  // frame's set to detect repeats, then moved to pending_key_, where place() picks it up.
  bool key(string_t& k) {
    Frame& frame = stack_.back();
    if (!frame.keys.insert(k).second) {
      if (options_.refuse_duplicate_keys) {
        return error(JsonErrorKind::duplicate_key, "duplicate key \"" + k + "\"");
      }
      // Tells place() to overwrite instead of append. With duplicates allowed, {"a":1,"b":2,"a":3}
      // becomes {"a":3,"b":2}.
      duplicate_ = true;
    }
    pending_key_ = std::move(k);
    return true;
  }

  bool end_object() { return end_container(); }

  bool start_array(std::size_t) { return start_container(Json::array()); }
  bool end_array() { return end_container(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    // Keeps an error recorded earlier, so a more exact kind such as duplicate_key is not replaced
    // by a plain syntax error.
    if (!failed_) {
      error_ = {JsonErrorKind::syntax, position, ex.what()};
      failed_ = true;
    }
    return false;
  }

  bool failed() const { return failed_; }
  JsonError take_error() { return std::move(error_); }
  Json take_root() { return std::move(root_); }

 private:
  // One open container. The key set gives a constant-time repeat check on average and is freed
  // when the container closes; for arrays it stays empty.
  struct Frame {
    Json* container;
    std::unordered_set<std::string> keys;
  };

  bool error(JsonErrorKind kind, std::string detail) {
    if (!failed_) {
      // The offset stays 0 here: the callbacks that report this way are not given a position.
      error_ = {kind, 0, std::move(detail)};
      failed_ = true;
    }
    return false;
  }

  bool open_container() {
    // The stack holds the containers already open. With max_depth 2, "[[1]]" passes, while a third
    // "[" finds two open and is refused.
    if (stack_.size() >= options_.max_depth) {
      return error(JsonErrorKind::too_deep, "nesting deeper than " + std::to_string(options_.max_depth));
    }
    return true;
  }

  // `empty` is an empty object or array, filled until its end.
  bool start_container(Json&& empty) {
    if (!open_container()) return false;
    // The container is attached to its parent before it is filled, so later values go straight
    // into their final place. For an object member this uses up pending_key_ at once, leaving it
    // free for the keys inside.
    Json* container = place(std::move(empty));
    if (container == nullptr) return false;
    stack_.push_back({container, {}});
    return true;
  }

  bool end_container() {
    stack_.pop_back();
    return true;
  }

  bool add(Json&& value) { return place(std::move(value)) != nullptr; }

  // Pointers into a parent stay valid: a parent only grows after its open
  // child has ended.
  Json* place(Json&& value) {
    // An empty stack means this is the top-level value. root_ is a member, so its address holds
    // until take_root moves it out.
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json* top = stack_.back().container;
    if (top->is_array()) {
      auto& items = top->get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    auto& members = top->get_ref<Json::object_t&>();
    if (duplicate_) {
      // Cleared before the value is stored, so keys inside a replacing container start with a
      // clean flag. The linear search below is paid for repeated keys alone.
      duplicate_ = false;
      for (auto& member : members) {
        if (member.first == pending_key_) {
          member.second = std::move(value);
          return &member.second;
        }
      }
    }
    // The vector's own emplace_back: ordered_map's emplace would search the
    // keys linearly, making large objects quadratic.
    members.emplace_back(std::move(pending_key_), std::move(value));
    return &members.back().second;
  }

  const JsonReadOptions& options_;
  Json root_;
  std::vector<Frame> stack_;
  std::string pending_key_;
  bool duplicate_ = false;
  bool failed_ = false;
  JsonError error_;
};

bool starts_with_bom(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

}  // namespace

JsonReadResult read_json(std::string_view text, const JsonReadOptions& options) {
  if (options.refuse_bom && starts_with_bom(text)) {
    return std::unexpected(JsonError{JsonErrorKind::byte_order_mark, 0, "UTF-8 byte order mark"});
  }
  // The whole text is the document. The parser takes a NUL byte for the end
  // of its input, and a raw NUL is never valid JSON, so it is refused here.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(JsonError{JsonErrorKind::syntax, nul, "NUL byte"});
  }
  Builder builder(options);
  bool ok = false;
  try {
    // The last two arguments demand that the whole input be consumed and that comments be refused,
    // so text after the document is an error.
    ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                         nlohmann::detail::input_format_t::json, true, false);
  } catch (const std::exception& ex) {
    return std::unexpected(JsonError{JsonErrorKind::syntax, 0, ex.what()});
  }
  if (!ok || builder.failed()) {
    JsonError error = builder.take_error();
    if (error.detail.empty()) error.detail = "invalid JSON";
    return std::unexpected(std::move(error));
  }
  return builder.take_root();
}

namespace {

std::string dump_with(const Json& value, JsonStyle style, Json::error_handler_t handler) {
  // The false argument turns off ASCII escaping; the handler decides what happens to invalid
  // UTF-8. In the compact form, an indent of -1 puts everything on one line.
  if (style == JsonStyle::pretty_file) return value.dump(2, ' ', false, handler) + "\n";
  return value.dump(-1, ' ', false, handler);
}

}  // namespace

Result<std::string> dump_json(const Json& value, JsonStyle style) {
  try {
    return dump_with(value, style, Json::error_handler_t::strict);
  } catch (const std::exception&) {
    return fail("JSON value holds invalid UTF-8");
  }
}

std::string dump_json_lossy(const Json& value, JsonStyle style) {
  try {
    return dump_with(value, style, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    return std::string();  // only on allocation failure
  }
}

}  // namespace lumivane
