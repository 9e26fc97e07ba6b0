#include "FieldText.h"

#include "EngineError.h"

namespace exchange {

// A malformed value goes on as the stored characters rather than stopping
// the run: nothing is lost and the result says what the table holds.
std::string_view FieldText(const store::RecordView& view, int field, const store::DateFormat& dates,
                           std::string& scratch) {
    if (view.Layout().Field(field).Kind() != store::FieldKind::Date) return view.DisplayTextView(field, scratch);
    try {
        const auto d = view.DateValue(field);
        if (!d) return {};
        scratch = dates.Format(*d);
        return scratch;
    } catch (const store::EngineError&) {
        return view.DisplayTextView(field, scratch);
    }
}

}  // namespace exchange
