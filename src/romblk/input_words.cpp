// SPDX-License-Identifier: MIT
#include "input_words.h"

#include "messages.h"
#include "text_format.h"

namespace romblk {

namespace {

// What the text showed it is, where it held no record; after a read error
// the text was not seen whole, so nothing is guessed.
no_record_hint hint_for(const conversion& done)
{
    if (done.end == input_end::read_error) {
        return no_record_hint::none;
    }
    return !done.signs.any_byte       ? no_record_hint::empty
           : done.nul_offset          ? no_record_hint::not_text
           : done.signs.s_record_line ? no_record_hint::s_records
                                      : no_record_hint::none;
}

} // namespace

void say_what_the_input_was(const conversion& done, std::string_view input_name, byte_sink& out)
{
    if (done.nul_offset) {
        put_text(out, not_text(input_name, *done.nul_offset));
    }
    for (const address_run& run : runs_of(done.under_filler)) {
        put_text(out, filler_covers(run.first, run.last));
    }
    if (done.records == 0) {
        put_text(out, no_record(input_name, hint_for(done)));
    }
}

} // namespace romblk
