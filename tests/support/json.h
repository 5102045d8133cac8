// A small reader for the JSON of the public test data (the single-step traces): numbers,
// strings, arrays and objects, no escapes.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct json_t {
    enum kind_t { NUMBER, STRING, ARRAY, OBJECT } kind = NUMBER;
    long number = 0;
    std::string text;
    std::vector<json_t> items;                           // ARRAY
    std::vector<std::string> keys;                       // OBJECT: the names of its fields
    std::vector<json_t> fields;                          // and their values

    // The field of that name, or an empty number.
    const json_t &operator[](const char *key) const;
};

json_t json_parse(const std::string &text);
// The file read and parsed; false when it cannot be read.
bool json_read_file(const std::string &path, json_t *out);
