/*
 * Draws the state as a Frame, waits for one input, turns its bytes into keys and lets each key
 * change the list, the mode or the result, over and over. Arranger holds that state; its mode
 * decides which handler gets a key and what the bottom line says, and the handlers look up actions
 * in the key table. The forecast is refreshed after a batch of keys, and earlier where the pane
 * depends on it. The loop ends once result_ is set or a drawing fails, and Restorer then gives the
 * terminal back.
 */
#include "arrange/arranger.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "arrange/arrangement.h"
#include "arrange/keys.h"
#include "arrange/line_editor.h"
#include "arrange/screen.h"
#include "arrange/typing.h"
#include "files/name_list.h"

namespace ovrank {

namespace texts = arranger_texts;

namespace {

// How long the rest of an escape sequence may take after its Esc before
// the Esc counts as a key of its own; a terminal sends a sequence in one
// piece, a remote one maybe in two.
constexpr int escape_wait_ms = 100;
// More lines than any list has; a longer count goes no further.
constexpr int largest_count = 99999;

ArrangeResult failure(int error) { return {ArrangeResult::Kind::failed, {}, 0, error}; }

// Puts the terminal back whichever way the arranger ends.
class Restorer {
 public:
  explicit Restorer(Terminal& terminal) : terminal_(terminal) {}
  // The closing sequences go out while the terminal is still raw, and only then is the mode given
  // back: the reverse of how arrange set them up.
  ~Restorer() {
    terminal_.write(Screen::closing());
    terminal_.leave_raw_mode();
  }
  // A copy would put the terminal back a second time when destroyed.
  Restorer(const Restorer&) = delete;
  Restorer& operator=(const Restorer&) = delete;

 private:
  Terminal& terminal_;
};

enum class Mode { list, pane, prompt, question, help };
enum class Prompt { add, edit, find, line };

// Where ~ has got to on a line: the name before the first ~, and the form
// the last one gave it.
struct CaseCycle {
  std::size_t line = 0;
  // Each form is made from this name, not from the last form, so that the user's own mix of cases
  // can come back.
  std::string original;
  // A name that differs from this was changed by something other than ~, and the cycle is over.
  std::string last;
  std::size_t form = 0;
};

class Arranger {
 public:
  // Forecasts at once, so that the first drawing has an outcome. The forecaster is kept by
  // reference and must outlive the arranger.
  Arranger(const ArrangeRequest& request, const Forecaster& forecast, TerminalSize size,
           bool colour)
      : list_(request.names),
        satellites_(request.satellites),
        forecast_(forecast),
        screen_(size, request.after_enter),
        colour_(colour) {
    outcome_ = forecast_(list_.names());
    forecast_names_ = list_.names();
    if (request.resumed) message_ = std::string(texts::resumed);
  }

  ArrangeResult run(Terminal& terminal);

 private:
  Frame frame() const;
  std::string bottom_line() const;
  std::string_view prompt_label() const;
  std::string list_hint() const;
  void take(const TerminalInput& input, Terminal& terminal);
  void press_all(const std::vector<KeyEvent>& keys, Terminal& terminal);
  void stop_job(Terminal& terminal);
  void take_terminal_again(Terminal& terminal);
  void press(const KeyEvent& key);
  void press_in_list(const KeyEvent& key);
  void press_in_pane(const KeyEvent& key);
  void press_in_prompt(const KeyEvent& key);
  void press_at_question(const KeyEvent& key);
  void press_in_help(const KeyEvent& key);
  void act_everywhere(const KeyRow* row);
  void act_in_list(Action action, std::optional<int> count);
  bool move(Action action, std::optional<int> count);
  bool change(Action action, std::optional<int> count);
  void edit_text(Action action);
  void take_typed();
  void take_paste(const std::string& text);
  void add_names(const std::string& text);
  void go_to_line(const std::string& number);
  void find(bool backwards);
  void change_case();
  void undo_or_redo(bool undo);
  void enter_pane();
  void put_back();
  void ask_to_quit();
  void open_prompt(Prompt prompt, std::string text);
  // Names stay empty here; run fills them in for done alone.
  void end(ArrangeResult::Kind kind) { result_ = ArrangeResult{kind, {}, 0, 0}; }
  void forecast_if_changed();

  Arrangement list_;
  int satellites_;
  const Forecaster& forecast_;
  Outcome outcome_;
  // The names outcome_ was made from: both are set together, so a list that differs from these has
  // a stale forecast.
  std::vector<std::string> forecast_names_;
  Screen screen_;
  KeyParser parser_;
  bool colour_;
  Mode mode_ = Mode::list;
  Prompt prompt_ = Prompt::add;
  LineEditor typed_;
  // No value is not the same as 1: G alone goes to the last line, 1G to the first.
  std::optional<int> count_;
  bool pane_toggled_ = false;
  std::size_t pane_cursor_ = 0;
  bool jumped_ = false;
  // The key handlers have no terminal at hand, so they raise this and press_all does the stopping.
  bool job_stop_wanted_ = false;
  std::string last_find_;
  std::optional<CaseCycle> case_cycle_;
  std::string message_;
  std::optional<ArrangeResult> result_;
};

ArrangeResult Arranger::run(Terminal& terminal) {
  while (!result_) {
    if (const int error = terminal.write(screen_.draw(frame()))) return failure(error);
    jumped_ = false;
    // The wait has no limit unless the parser holds the start of a sequence; then a timeout lets
    // it settle what it has.
    take(terminal.read(parser_.waiting() ? escape_wait_ms : Terminal::no_timeout), terminal);
  }
  // Other kinds leave the names empty, so an abandoned list can't pass for a finished one.
  if (result_->kind == ArrangeResult::Kind::done) result_->names = list_.names();
  return *result_;
}

Frame Arranger::frame() const {
  Frame frame(list_, outcome_);
  frame.satellites = satellites_;
  frame.help = mode_ == Mode::help;
  frame.pane_toggled = pane_toggled_;
  if (mode_ == Mode::pane) frame.pane_cursor = pane_cursor_;
  frame.bottom = bottom_line();
  // The label comes first on the line, so with a label of 6 characters and the cursor at 3 the
  // terminal's cursor belongs at 9. A message behind the text doesn't shift it.
  if (mode_ == Mode::prompt) frame.typing_at = prompt_label().size() + typed_.cursor();
  frame.jumped = jumped_;
  frame.colour = colour_;
  return frame;
}

// A message shows in two modes only: in the list it replaces the hint, in a prompt it follows the
// text, so that what was typed stays in view.
std::string Arranger::bottom_line() const {
  switch (mode_) {
    case Mode::prompt: {
      const std::string line = std::string(prompt_label()) + typed_.text();
      return message_.empty() ? line : line + "   " + message_;
    }
    case Mode::question: return std::string(texts::discard_question);
    case Mode::help: return std::string(texts::help_hint);
    case Mode::pane: return std::string(texts::pane_hint);
    case Mode::list: break;
  }
  return message_.empty() ? list_hint() : message_;
}

std::string_view Arranger::prompt_label() const {
  switch (prompt_) {
    case Prompt::add: return texts::add_prompt;
    case Prompt::edit: return texts::edit_prompt;
    case Prompt::find: return texts::find_prompt;
    case Prompt::line: break;
  }
  return texts::line_prompt;
}

// One hint at a time: a count hides the selection, a selection hides the tags. marked() is
// dereferenced only while selecting.
std::string Arranger::list_hint() const {
  if (count_) return fill(texts::count_hint, {std::to_string(*count_)});
  if (list_.selecting())
    return fill(texts::selection_hint, {std::to_string(list_.marked()->size())});
  if (const std::size_t tags = list_.tag_count())
    return fill(texts::tags_hint, {std::to_string(tags)});
  return std::string(texts::start_hint);
}

void Arranger::take(const TerminalInput& input, Terminal& terminal) {
  switch (input.kind) {
    case TerminalInput::Kind::bytes: press_all(parser_.feed(input.bytes), terminal); break;
    case TerminalInput::Kind::timed_out: press_all(parser_.no_more_bytes(), terminal); break;
    case TerminalInput::Kind::resized:
      screen_.resize(terminal.size());
      // Narrower, the window may hide the pane that had the focus.
      if (mode_ == Mode::pane && !screen_.pane_shown(outcome_, pane_toggled_)) mode_ = Mode::list;
      break;
    case TerminalInput::Kind::job_stop: stop_job(terminal); break;
    case TerminalInput::Kind::continued: take_terminal_again(terminal); break;
    case TerminalInput::Kind::stopped:
      result_ = ArrangeResult{ArrangeResult::Kind::stopped, {}, input.signal, 0};
      break;
    case TerminalInput::Kind::closed: result_ = failure(input.error); break;
  }
}

// One read may bring several keys. They are handled in turn and forecast once at the end, so a
// burst of changes costs one forecast; keys after the one that set a result are dropped.
void Arranger::press_all(const std::vector<KeyEvent>& keys, Terminal& terminal) {
  for (const KeyEvent& key : keys) {
    if (result_) return;
    press(key);
    // Done between keys, so that those read after Ctrl-Z act only once the job goes on. The
    // exchange clears the request before it is served.
    if (std::exchange(job_stop_wanted_, false)) stop_job(terminal);
  }
  forecast_if_changed();
}

// The terminal as it was while the job is stopped; where the host has no
// job control, nothing happens.
void Arranger::stop_job(Terminal& terminal) {
  if (!terminal.can_stop_as_job()) return;
  int error = terminal.write(Screen::closing());
  // The first error wins: when the closing cannot be written, the job is not stopped.
  if (error == 0) error = terminal.stop_as_job();
  if (error != 0) {
    result_ = failure(error);
    return;
  }
  take_terminal_again(terminal);
}

// Whoever had the terminal meanwhile may have left anything on it, in any
// size.
void Arranger::take_terminal_again(Terminal& terminal) {
  if (const int error = terminal.write(Screen::opening())) result_ = failure(error);
  screen_.resize(terminal.size());
}

// Below the smallest size nothing can be seen, so no key is taken but the
// one that stops the job.
void Arranger::press(const KeyEvent& key) {
  message_.clear();
  if (screen_.too_small()) {
    const KeyRow* row = row_for(key, KeyPlace::everywhere, false);
    if (row && row->action == Action::stop_job) job_stop_wanted_ = true;
    return;
  }
  if (key.key == Key::paste) return take_paste(key.text);
  switch (mode_) {
    case Mode::list: return press_in_list(key);
    case Mode::pane: return press_in_pane(key);
    case Mode::prompt: return press_in_prompt(key);
    case Mode::question: return press_at_question(key);
    case Mode::help: return press_in_help(key);
  }
}

// A digit adds to the count; Esc drops it; any other key takes it.
void Arranger::press_in_list(const KeyEvent& key) {
  const KeyRow* row = row_for(key, KeyPlace::list, count_.has_value());
  if (row && row->action == Action::count) {
    // 2 then 3 gives 2 * 10 + 3 = 23. Capping at each digit keeps the sum at 999999 or less, well
    // inside a 32-bit int. A first digit is 1 to 9, so a count is never 0.
    count_ = std::min(largest_count, count_.value_or(0) * 10 + (key.byte - '0'));
    return;
  }
  // Taken even when the key has no use for it, so a count never lingers. Esc ends at the count if
  // there was one, and otherwise goes on to quit.
  const std::optional<int> count = std::exchange(count_, std::nullopt);
  if (!row || (count && key.key == Key::escape)) return;
  if (row->place == KeyPlace::everywhere) return act_everywhere(row);
  act_in_list(row->action, count);
}

void Arranger::act_everywhere(const KeyRow* row) {
  if (!row) return;
  if (row->action == Action::interrupt) ask_to_quit();
  if (row->action == Action::stop_job) job_stop_wanted_ = true;
}

void Arranger::act_in_list(Action action, std::optional<int> count) {
  // Both tell whether the action was theirs, not whether anything changed, so each action runs
  // once.
  if (move(action, count) || change(action, count)) return;
  switch (action) {
    case Action::go_to_line: return open_prompt(Prompt::line, "");
    case Action::add: return open_prompt(Prompt::add, "");
    case Action::edit:
      // The prompt edits a copy, so cancelling leaves the list alone.
      if (!list_.empty()) open_prompt(Prompt::edit, list_.names()[list_.cursor()]);
      return;
    case Action::find: return open_prompt(Prompt::find, "");
    case Action::find_next: return find(false);
    case Action::find_previous: return find(true);
    case Action::deleted_pane: pane_toggled_ = !pane_toggled_; return;
    case Action::switch_to_pane: return enter_pane();
    case Action::help:
      mode_ = Mode::help;
      screen_.help_to_top();
      return;
    case Action::done: return end(ArrangeResult::Kind::done);
    case Action::quit: return ask_to_quit();
    default: return;
  }
}

// The cursor's moves; true for a key that is one.
bool Arranger::move(Action action, std::optional<int> count) {
  const std::ptrdiff_t rows = count.value_or(1);
  const auto page = static_cast<std::ptrdiff_t>(screen_.page_rows());
  // A page of one row would halve to 0 and the key would do nothing.
  const std::ptrdiff_t half = std::max<std::ptrdiff_t>(1, page / 2);
  switch (action) {
    case Action::cursor_down: list_.move_cursor(rows); return true;
    case Action::cursor_up: list_.move_cursor(-rows); return true;
    case Action::half_page_down: list_.move_cursor(half); return true;
    case Action::half_page_up: list_.move_cursor(-half); return true;
    case Action::page_down: list_.move_cursor(page); return true;
    case Action::page_up: list_.move_cursor(-page); return true;
    case Action::first_line: list_.move_cursor_to(0); break;
    case Action::last_line:
      // Lines count from 1, indexes from 0: 23G goes to index 22. A count is at least 1, so the
      // cast never sees a negative number.
      list_.move_cursor_to(count ? static_cast<std::size_t>(*count - 1) : list_.size());
      break;
    default: return false;
  }
  jumped_ = true;
  return true;
}

// The changes of the list, and the tags; true for a key that is one.
bool Arranger::change(Action action, std::optional<int> count) {
  const std::ptrdiff_t rows = count.value_or(1);
  switch (action) {
    case Action::move_down: list_.move_marked(rows); return true;
    case Action::move_up: list_.move_marked(-rows); return true;
    case Action::tag:
      list_.toggle_tag();
      list_.move_cursor(1);
      return true;
    case Action::gather_below:
    case Action::gather_above:
      if (!list_.gather_tagged(action == Action::gather_below ? Side::below : Side::above))
        message_ = std::string(texts::tag_first);
      break;
    case Action::to_top: list_.move_to_top(list_.targets()); break;
    case Action::to_end: list_.move_to_end(list_.targets()); break;
    case Action::select: list_.toggle_selection(); return true;
    case Action::delete_lines:
      // A count outranks tags and selection: 3d takes three lines from the cursor's on, whatever
      // is tagged.
      list_.delete_lines(count ? list_.lines_from_cursor(static_cast<std::size_t>(*count))
                               : list_.targets());
      return true;
    case Action::copy_lines: list_.copy_lines(list_.targets()); return true;
    case Action::change_case: change_case(); return true;
    case Action::sort: list_.sort_marked(); return true;
    case Action::undo: undo_or_redo(true); return true;
    case Action::redo: undo_or_redo(false); return true;
    default: return false;
  }
  jumped_ = true;
  return true;
}

void Arranger::press_in_prompt(const KeyEvent& key) {
  if (key.key == Key::character) {
    if (!typed_.insert(key.byte)) message_ = std::string(texts::too_long);
    return;
  }
  const KeyRow* row = row_for(key, KeyPlace::prompt, false);
  if (!row) return;
  // Ctrl-Z gets here and leaves the prompt open; Ctrl-C does not, as the prompt has its own row
  // for it.
  if (row->place == KeyPlace::everywhere) return act_everywhere(row);
  edit_text(row->action);
}

void Arranger::edit_text(Action action) {
  switch (action) {
    case Action::text_left: return typed_.left();
    case Action::text_right: return typed_.right();
    case Action::text_start: return typed_.to_start();
    case Action::text_end: return typed_.to_end();
    case Action::text_backspace: return typed_.backspace();
    case Action::text_delete: return typed_.delete_at_cursor();
    case Action::text_clear: return typed_.clear();
    case Action::text_delete_word: return typed_.delete_word();
    case Action::take_text: return take_typed();
    default: mode_ = Mode::list; return;
  }
}

// What was typed, taken as the list will read it back; a name that reads
// back as nothing changes nothing.
void Arranger::take_typed() {
  mode_ = Mode::list;
  const std::string text = typed_.text();
  const std::string name(read_back(text).view());
  switch (prompt_) {
    case Prompt::add:
      if (!name.empty()) list_.add_below(name);
      return;
    case Prompt::edit:
      if (!name.empty()) list_.rename(name);
      return;
    case Prompt::find:
      // An empty search keeps last_find_, so n still repeats the earlier one.
      if (text.empty()) return;
      last_find_ = text;
      return find(false);
    case Prompt::line: return go_to_line(text);
  }
}

// In the list or the add prompt each line pasted is a name, added as a
// would add it; in the other prompts, the first line is typed. Pasted text
// is never taken as keys.
void Arranger::take_paste(const std::string& text) {
  if (mode_ == Mode::list) return add_names(text);
  if (mode_ != Mode::prompt) return;
  if (prompt_ == Prompt::add) {
    const std::string& now = typed_.text();
    mode_ = Mode::list;
    // The paste goes in at the text cursor before the lines are told apart: with AB typed, the
    // cursor between the two and the lines x and y pasted, the names come from Ax and yB.
    return add_names(now.substr(0, typed_.cursor()) + text + now.substr(typed_.cursor()));
  }
  const std::vector<std::string> lines = pasted_lines(text);
  if (!lines.empty() && !typed_.insert(lines.front())) message_ = std::string(texts::too_long);
}

void Arranger::add_names(const std::string& text) {
  const PastedNames pasted = names_of(text);
  if (pasted.cut) message_ = std::string(texts::too_long);
  list_.add_below(pasted.names);
}

void Arranger::go_to_line(const std::string& number) {
  const std::optional<std::size_t> line = line_number(number);
  if (!line) {
    message_ = fill(texts::no_such_line, {number});
    return;
  }
  list_.move_cursor_to(*line - 1);
  jumped_ = true;
}

void Arranger::find(bool backwards) {
  if (last_find_.empty()) {
    message_ = std::string(texts::find_first);
    return;
  }
  const FindResult found = list_.find(last_find_, backwards);
  if (!found.found) message_ = fill(texts::not_found, {last_find_});
  if (found.wrapped) message_ = std::string(texts::search_wrapped);
  jumped_ = true;
}

// Each ~ gives the next form that differs from the name as it stands, so
// that every press shows.
void Arranger::change_case() {
  if (list_.empty()) return;
  const std::string& now = list_.names()[list_.cursor()];
  // The cycle holds only while the cursor is on its line and the name is what ~ left there;
  // otherwise the present name becomes the original. Starting at the last form makes the first
  // step wrap round to 0.
  if (!case_cycle_ || case_cycle_->line != list_.cursor() || case_cycle_->last != now)
    case_cycle_ = CaseCycle{list_.cursor(), now, now, case_forms - 1};
  for (std::size_t tries = 0; tries < case_forms; ++tries) {
    case_cycle_->form = (case_cycle_->form + 1) % case_forms;
    const std::string next = case_form(case_cycle_->original, case_cycle_->form);
    // If no form differs, as may happen with a name without letters, the loop runs out and the
    // list is not touched.
    if (next == now) continue;
    // now refers into the list, so nothing reads it after this.
    list_.rename(next);
    case_cycle_->last = next;
    return;
  }
}

void Arranger::undo_or_redo(bool undo) {
  if (undo ? list_.undo() : list_.redo()) return;
  message_ = std::string(undo ? texts::nothing_to_undo : texts::nothing_to_redo);
}

void Arranger::press_in_pane(const KeyEvent& key) {
  forecast_if_changed();
  const KeyRow* row = row_for(key, KeyPlace::pane, false);
  if (!row) return;
  const std::size_t names = outcome_.deleted_names.size();
  switch (row->action) {
    // names is at least 1 here: enter_pane refuses an empty pane and put_back leaves it, so names
    // - 1 cannot wrap.
    case Action::pane_down: pane_cursor_ = std::min(pane_cursor_ + 1, names - 1); return;
    case Action::pane_up: pane_cursor_ = pane_cursor_ > 0 ? pane_cursor_ - 1 : 0; return;
    case Action::put_back: return put_back();
    case Action::leave_pane: mode_ = Mode::list; return;
    default: return act_everywhere(row);
  }
}

void Arranger::enter_pane() {
  // d and Tab may arrive in one batch, and the batch's own forecast comes only after its last key.
  forecast_if_changed();
  const std::vector<std::string>& names = outcome_.deleted_names;
  if (names.empty()) {
    message_ = std::string(texts::none_deleted);
    return;
  }
  if (!screen_.pane_shown(outcome_, pane_toggled_)) {
    message_ = std::string(texts::pane_hidden);
    return;
  }
  mode_ = Mode::pane;
  // Names may have become fewer since the last visit: a cursor at 5 with 3 names goes to 2.
  pane_cursor_ = std::min(pane_cursor_, names.size() - 1);
}

// The satellite is no longer deleted once it is back: the pane's cursor
// stays where it was, on the next one. Its name goes in as the list will
// read it back, as the export's line for it does: a name of 20 characters
// keeps 19.
void Arranger::put_back() {
  list_.add_below(std::string(read_back(outcome_.deleted_names[pane_cursor_]).view()));
  forecast_if_changed();
  const std::size_t left = outcome_.deleted_names.size();
  if (left == 0 || !screen_.pane_shown(outcome_, pane_toggled_)) mode_ = Mode::list;
  // From 3 names with the cursor on index 2, putting that one back leaves 2 names and index 1.
  pane_cursor_ = left == 0 ? 0 : std::min(pane_cursor_, left - 1);
}

void Arranger::press_at_question(const KeyEvent& key) {
  const KeyRow* row = row_for(key, KeyPlace::question, false);
  if (row && row->action == Action::discard) return end(ArrangeResult::Kind::quit);
  if (row && row->action == Action::stop_job) {
    job_stop_wanted_ = true;
    return;
  }
  mode_ = Mode::list;
}

// The list's moves scroll the help; any other key goes back to the list.
void Arranger::press_in_help(const KeyEvent& key) {
  // Looked up without a count, so a digit does not scroll: it closes the help.
  const KeyRow* row = row_for(key, KeyPlace::list, false);
  const auto page = static_cast<std::ptrdiff_t>(screen_.page_rows());
  if (!row) {
    mode_ = Mode::list;
    return;
  }
  switch (row->action) {
    case Action::cursor_down: return screen_.scroll_help(1);
    case Action::cursor_up: return screen_.scroll_help(-1);
    case Action::page_down:
    case Action::half_page_down: return screen_.scroll_help(page);
    case Action::page_up:
    case Action::half_page_up: return screen_.scroll_help(-page);
    case Action::first_line: return screen_.help_to_top();
    case Action::last_line:
      // Half the largest value leaves room to add it to an offset without overflow.
      return screen_.scroll_help(std::numeric_limits<std::ptrdiff_t>::max() / 2);
    case Action::interrupt:
    case Action::stop_job: return act_everywhere(row);
    default: mode_ = Mode::list; return;
  }
}

void Arranger::ask_to_quit() {
  if (list_.changed())
    mode_ = Mode::question;
  else
    end(ArrangeResult::Kind::quit);
}

void Arranger::open_prompt(Prompt prompt, std::string text) {
  mode_ = Mode::prompt;
  prompt_ = prompt;
  // The same length limit holds for a search and a line number.
  typed_ = LineEditor(std::move(text), max_name_length);
}

void Arranger::forecast_if_changed() {
  // Comparing names spares a forecast for moves and tags, and for a change undone within its
  // batch. With a result set nothing more is drawn.
  if (result_ || list_.names() == forecast_names_) return;
  outcome_ = forecast_(list_.names());
  forecast_names_ = list_.names();
}

}  // namespace

ArrangeResult arrange(Terminal& terminal, const ArrangeRequest& request,
                      const Forecaster& forecast) {
  if (const int error = terminal.enter_raw_mode()) return failure(error);
  // Comes after raw mode is on, as its destructor leaves it unasked, and before the rest, so that
  // a throwing forecast or a failed opening still restores the terminal.
  const Restorer restorer(terminal);
  Arranger arranger(request, forecast, terminal.size(), terminal.shows_colour());
  if (const int error = terminal.write(Screen::opening())) return failure(error);
  return arranger.run(terminal);
}

}  // namespace ovrank
