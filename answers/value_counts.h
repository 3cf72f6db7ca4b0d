// The distinct values of one field (or subfield) over a set of documents,
// ranked by the number of documents that hold each: the count behind the
// value ranking of the statistics.
//
// A value is compared as stored: the bytes of one occurrence, without the
// blanks (spaces or zero bytes) around them, so that a value is the same
// whatever pads it, and the same as the criterion of a query row it makes
// (which holds no blanks at either end). A document counts once for a value
// however many of its occurrences hold it; an empty occurrence holds no
// value. Equal counts are ordered by the values' reading-order text, by
// Unicode code points.
#pragma once

#include "archive/dictionary.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ValueCount {
    std::string value; // stored bytes
    int32_t documents = 0;
    std::string text; // reading order, UTF-8
};

// Occurrence k of the field as the ranking compares it; empty when blank or
// outside the document buffer.
std::string stored_value(const FieldDescriptor& d, const uint8_t* document, int occurrence);

class ValueCounter {
  public:
    explicit ValueCounter(const FieldDescriptor& d) : d_(d) {}
    // One document's buffer, each document once.
    void add(const uint8_t* document);
    int32_t documents() const { return documents_; }
    // Documents with no value in any occurrence.
    int32_t without_value() const { return without_; }
    // The values by count, most first; equal counts by their reading-order
    // text, code point by code point (the stored bytes where two read the
    // same).
    std::vector<ValueCount> ranking() const;

  private:
    FieldDescriptor d_;
    std::map<std::string, int32_t> counts_;
    int32_t documents_ = 0;
    int32_t without_ = 0;
};
