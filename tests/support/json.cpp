/*
 * Turns JSON text into a tree of json_t values by recursive descent: json_parse sets a reader_t at
 * the start of the text, and value() calls itself for the items of an array and for the keys and
 * values of an object. All levels of the recursion share one cursor, s, and each call leaves it
 * just past what it consumed. Commas and colons are skipped as blanks, so the nesting comes from
 * the brackets alone.
 */
#include "support/json.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

struct reader_t {
    const char *s;
    void ws()
    {
        while (*s == ' ' || *s == '\n' || *s == '\r' || *s == '\t' || *s == ',' || *s == ':') {
            s++;
        }
    }
    json_t value()
    {
        ws();
        json_t v;
        if (*s == '[') {
            v.kind = json_t::ARRAY;
            s++;
            for (ws(); *s != ']' && *s != '\0'; ws()) {
                v.items.push_back(value());
            }
            if (*s != '\0') {
                s++;
            }
        } else if (*s == '{') {
            v.kind = json_t::OBJECT;
            s++;
            for (ws(); *s != '}' && *s != '\0'; ws()) {
                json_t key = value();
                json_t val = value();
                v.keys.push_back(key.text);
                v.fields.push_back(std::move(val));
            }
            if (*s != '\0') {
                s++;
            }
        } else if (*s == '"') {
            v.kind = json_t::STRING;
            const char *e = std::strchr(s + 1, '"');
            if (e == nullptr) {
                e = s + std::strlen(s);
            }
            v.text.assign(s + 1, e);
            s = *e != '\0' ? e + 1 : e;
        } else {
            char *e;
            v.number = std::strtol(s, &e, 10);
            // A character that starts no number is stepped over, so the loops above still advance;
            // at the terminator the cursor stays put.
            s = e != s ? e : s + (*s != '\0');
        }
        return v;
    }
};

}  // namespace

const json_t &json_t::operator[](const char *key) const
{
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] == key) {
            return fields[i];
        }
    }
    // Static, so the returned reference outlives the call.
    static const json_t none;
    return none;
}

json_t json_parse(const std::string &text)
{
    reader_t reader{text.c_str()};
    return reader.value();
}

bool json_read_file(const std::string &path, json_t *out)
{
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *out = json_parse(text);
    return true;
}
