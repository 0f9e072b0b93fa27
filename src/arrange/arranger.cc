/*
 * Runs the interactive editing of a name list on a terminal. Each turn of the loop draws a frame,
 * waits for input and feeds the bytes to a parser, whose keys act according to the current mode.
 * Keys change the Arrangement, and after each batch the forecast is made again if the names
 * differ. The loop goes on until a result is set or a write fails.
 */
#include "arrange/arranger.h"

#include <optional>
#include <utility>

#include "arrange/arrangement.h"
#include "arrange/keys.h"
#include "arrange/screen.h"
#include "files/name_list.h"

namespace ovrank {

namespace {

// How long the rest of an escape sequence may take after its Esc before
// the Esc counts as a key of its own; a terminal sends a sequence in one
// piece, a remote one maybe in two.
constexpr int escape_wait_ms = 100;

ArrangeResult failure(int error) { return {ArrangeResult::Kind::failed, {}, 0, error}; }

// Puts the terminal back whichever way the arranger ends.
class Restorer {
 public:
  // To be built only once raw mode is on, since the destructor always leaves it.
  explicit Restorer(Terminal& terminal) : terminal_(terminal) {}
  ~Restorer() {
    terminal_.write(Screen::closing());
    terminal_.leave_raw_mode();
  }
  Restorer(const Restorer&) = delete;
  Restorer& operator=(const Restorer&) = delete;

 private:
  Terminal& terminal_;
};

// The caller's Forecaster is held by reference and must outlive this object. The constructor
// already calls it, so the first frame has an outcome to show.
class Arranger {
 public:
  Arranger(const std::vector<std::string>& names, int slot_count, const Forecaster& forecast,
           TerminalSize size)
      : list_(names), slot_count_(slot_count), forecast_(forecast), screen_(size) {
    outcome_ = forecast_(list_.names());
    forecast_names_ = list_.names();
  }

  ArrangeResult run(Terminal& terminal);

 private:
  enum class Mode { browsing, help, adding, editing, finding, asking };

  void take(const TerminalInput& input, Terminal& terminal);
  void press_all(const std::vector<KeyEvent>& keys);
  void press(const KeyEvent& key);
  void press_typing(const KeyEvent& key);
  void press_browsing(const KeyEvent& key);
  bool press_motion(const KeyEvent& key);
  void press_command(char command);
  void take_typed();
  void find(const std::string& text);
  void ask_to_quit();
  void end(ArrangeResult::Kind kind) { result_ = ArrangeResult{kind, {}, 0, 0}; }
  void type(Mode mode, std::string text);
  void forecast_if_changed();
  std::string bottom_line() const;

  Arrangement list_;
  int slot_count_;
  const Forecaster& forecast_;
  Outcome outcome_;
  // The names that outcome_ was made from, compared to see whether it is out of date.
  std::vector<std::string> forecast_names_;
  Screen screen_;
  KeyParser parser_;
  Mode mode_ = Mode::browsing;
  bool pane_ = false;
  std::string typed_;
  std::string last_find_;
  std::string message_;
  // Empty while the arranger runs; setting it ends the loop and drops the keys still waiting in
  // the batch.
  std::optional<ArrangeResult> result_;
};

ArrangeResult Arranger::run(Terminal& terminal) {
  while (!result_) {
    const Frame frame{list_, outcome_, slot_count_, mode_ == Mode::help, pane_, bottom_line(),
                      mode_ == Mode::adding || mode_ == Mode::editing || mode_ == Mode::finding};
    if (const int error = terminal.write(screen_.draw(frame))) return failure(error);
    // The wait is limited only while the parser holds the start of an unfinished sequence;
    // otherwise a read may wait for ever.
    take(terminal.read(parser_.waiting() ? escape_wait_ms : Terminal::no_timeout), terminal);
  }
  // Names are returned only when the user accepts them; the other kinds come back with an empty
  // list.
  if (result_->kind == ArrangeResult::Kind::done) result_->names = list_.names();
  return *result_;
}

void Arranger::take(const TerminalInput& input, Terminal& terminal) {
  switch (input.kind) {
    case TerminalInput::Kind::bytes: press_all(parser_.feed(input.bytes)); break;
    // Nothing followed in time, so the parser can give out an Esc it held back.
    case TerminalInput::Kind::timed_out: press_all(parser_.no_more_bytes()); break;
    case TerminalInput::Kind::resized: screen_.resize(terminal.size()); break;
    case TerminalInput::Kind::stopped:
      result_ = ArrangeResult{ArrangeResult::Kind::stopped, {}, input.signal, 0};
      break;
    case TerminalInput::Kind::closed: result_ = failure(input.error); break;
  }
}

void Arranger::press_all(const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) {
    // Keys may arrive together. After Enter, a "d" in the same batch would otherwise still delete
    // a line from the list about to be returned.
    if (result_) return;
    press(key);
  }
  forecast_if_changed();
}

void Arranger::press(const KeyEvent& key) {
  message_.clear();
  // Checked before the mode, so Ctrl-C leaves from anywhere, without the question about changes.
  if (key.key == Key::ctrl_c) return end(ArrangeResult::Kind::quit);
  switch (mode_) {
    // The key that closes the help is used up and does not run as a command.
    case Mode::help: mode_ = Mode::browsing; break;
    case Mode::asking:
      mode_ = Mode::browsing;
      if (key.key == Key::character && (key.byte == 'y' || key.byte == 'Y'))
        end(ArrangeResult::Kind::quit);
      break;
    case Mode::browsing: press_browsing(key); break;
    default: press_typing(key); break;
  }
}

void Arranger::press_typing(const KeyEvent& key) {
  // The limit counts bytes, and further ones are dropped. It holds for search texts as well as
  // names.
  if (key.key == Key::character && typed_.size() < max_name_length) typed_ += key.byte;
  if (key.key == Key::backspace && !typed_.empty()) typed_.pop_back();
  if (key.key == Key::escape) mode_ = Mode::browsing;
  if (key.key == Key::enter) take_typed();
}

// What was typed, taken; an empty line changes nothing.
void Arranger::take_typed() {
  // The mode goes back to browsing even for an empty line, while the old one still tells what the
  // text was for.
  const Mode mode = std::exchange(mode_, Mode::browsing);
  if (typed_.empty()) return;
  if (mode == Mode::adding) list_.add_below(typed_);
  if (mode == Mode::editing) list_.rename(typed_);
  // Stored before the search, so "n" can repeat a text that was not found this time.
  if (mode == Mode::finding) find(last_find_ = typed_);
}

void Arranger::press_browsing(const KeyEvent& key) {
  // Motions come first, so j, k, J and K never reach press_command.
  if (press_motion(key)) return;
  switch (key.key) {
    case Key::character: press_command(key.byte); break;
    case Key::enter: end(ArrangeResult::Kind::done); break;
    case Key::escape: ask_to_quit(); break;
    case Key::ctrl_r: list_.redo(); break;
    default: break;
  }
}

bool Arranger::press_motion(const KeyEvent& key) {
  const auto page = static_cast<std::ptrdiff_t>(screen_.page_rows());
  // Other keys get a zero byte here, so that only a typed character can match the letters below.
  const char c = key.key == Key::character ? key.byte : '\0';
  // End passes the list's size, one past the last row, and relies on move_cursor_to to cut it
  // back. A key that cannot move any further still counts as handled.
  if (key.key == Key::up || c == 'k') list_.move_cursor(-1);
  else if (key.key == Key::down || c == 'j') list_.move_cursor(1);
  else if (key.key == Key::page_up) list_.move_cursor(-page);
  else if (key.key == Key::page_down) list_.move_cursor(page);
  else if (key.key == Key::home) list_.move_cursor_to(0);
  else if (key.key == Key::end) list_.move_cursor_to(list_.size());
  else if (key.key == Key::ctrl_up || c == 'K') list_.move_marked(-1);
  else if (key.key == Key::ctrl_down || c == 'J') list_.move_marked(1);
  else return false;
  return true;
}

void Arranger::press_command(char command) {
  switch (command) {
    case 'v': list_.toggle_selection(); break;
    case 'd': list_.delete_marked(); break;
    case 'c': list_.copy_marked(); break;
    case 's': list_.sort_marked(); break;
    case 'u':
      if (!list_.undo()) message_ = "Nothing to undo";
      break;
    case 'U':
      if (!list_.redo()) message_ = "Nothing to redo";
      break;
    case 'a': type(Mode::adding, ""); break;
    case 'e':
      // Editing starts from the present name; an empty list has no line to read it from.
      if (!list_.empty()) type(Mode::editing, list_.names()[list_.cursor()]);
      break;
    case '/': type(Mode::finding, ""); break;
    case 'n': find(last_find_); break;
    case 'x': pane_ = !pane_; break;
    case '?': mode_ = Mode::help; break;
    case 'q': ask_to_quit(); break;
    default: break;
  }
}

void Arranger::find(const std::string& text) {
  // Before the first search "n" brings an empty text, which does nothing and shows no message.
  if (text.empty()) return;
  if (!list_.find_next(text)) message_ = "Not found: " + text;
}

void Arranger::ask_to_quit() {
  // The names themselves are compared with those at the start, so changes that were all undone
  // raise no question.
  if (list_.changed())
    mode_ = Mode::asking;
  else
    end(ArrangeResult::Kind::quit);
}

void Arranger::type(Mode mode, std::string text) {
  mode_ = mode;
  typed_ = std::move(text);
}

void Arranger::forecast_if_changed() {
  // Moving the cursor leaves the names equal and costs no new forecast; nor does a change undone
  // within the same batch.
  if (result_ || list_.names() == forecast_names_) return;
  outcome_ = forecast_(list_.names());
  forecast_names_ = list_.names();
}

std::string Arranger::bottom_line() const {
  switch (mode_) {
    case Mode::adding: return "Add: " + typed_;
    case Mode::editing: return "Edit: " + typed_;
    case Mode::finding: return "Find: " + typed_;
    case Mode::asking: return "Discard your changes? [y/N] ";
    case Mode::help: return "Any key: back to the list";
    default: return message_;
  }
}

}  // namespace

ArrangeResult arrange(Terminal& terminal, const std::vector<std::string>& names, int slot_count,
                      const Forecaster& forecast) {
  if (const int error = terminal.enter_raw_mode()) return failure(error);
  // Built before the opening is written, so a failure there, or later in the run, still puts the
  // terminal back.
  const Restorer restorer(terminal);
  Arranger arranger(names, slot_count, forecast, terminal.size());
  if (const int error = terminal.write(Screen::opening())) return failure(error);
  return arranger.run(terminal);
}

}  // namespace ovrank
