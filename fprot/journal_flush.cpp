/*
 * Says when a flush is due, by count or by time; flushed() restarts both.
 */
#include "fprot/journal_flush.hpp"

namespace fprot {

bool journal_flush::appended(clock::time_point now) {
    ++unflushed_;
    return unflushed_ >= most_unflushed || now - last_ >= longest_wait;
}

void journal_flush::flushed(clock::time_point now) {
    unflushed_ = 0;
    last_ = now;
}

}  // namespace fprot
