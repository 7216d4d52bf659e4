// The dialogs with real GTK widgets: the save choosers' extension rule, the message texts
// and the unsaved-changes question.

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>

#include "dialog-run.h"
#include "pattern-ui-dialogs.h"
#include "support/display.h"
#include "support/ui_script.h"

namespace {

using namespace ui_script;

// Each test fills script with one callable per dialog it wants answered, then reads the recorded
// titles and texts back from seen.
class DialogTest : public WithDisplay<> {
 protected:
  void SetUp() override {
    // A skip leaves SetUp here but TearDown still runs, so dir is still empty then and TearDown
    // has to check for that.
    if (!have_display) GTEST_SKIP() << "no display";
    ui_script::start();
    char tmpl[] = "/tmp/lobeplot-dialogs-XXXXXX";
    // g_mkdtemp replaces the X's inside the buffer it is given, so the template has to be a
    // writable array. The assignment copies the path before that array goes out of scope.
    dir = g_mkdtemp(tmpl);
  }
  void TearDown() override {
    ui_script::stop();
    // This removes only an empty folder, so a test that creates something in dir has to delete it
    // itself.
    if (!dir.empty()) g_rmdir(dir.c_str());
  }
  std::string in_dir(const char* name) const { return dir + "/" + name; }
  std::string dir;
};

// Every row opens one chooser and answers it with a typed name and a filter. The extension is
// compared without regard to case and the typed case is kept. With filter 0 the name "x.lobp" does
// not end in ".lobp.gz", so the whole extension is appended and gives "x.lobp.lobp.gz".
TEST_F(DialogTest, SaveChoosersAddTheFilterExtension) {
  using chooser_fn = char* (*)(GtkWidget*);
  struct {
    chooser_fn chooser;
    const char* title;
    const char* typed;
    // Position in the chooser's filter list, in the order that FilterNamesAndOrder checks;
    // reordering the filters changes what these rows mean.
    int filter;
    const char* result;
  } cases[] = {
      {pattern_ui_dialog_save, "Save project", "x", 0, "x.lobp.gz"},
      {pattern_ui_dialog_save, "Save project", "x", 1, "x.lobp"},
      {pattern_ui_dialog_save, "Save project", "X.LOBP.GZ", 0, "X.LOBP.GZ"},
      {pattern_ui_dialog_save, "Save project", "x.lobp", 0, "x.lobp.lobp.gz"},
      {pattern_ui_dialog_render, "Render pattern plot", "image.PNG", 0, "image.PNG"},
      {pattern_ui_dialog_render, "Render pattern plot", "image", 0, "image.png"},
      {pattern_ui_dialog_render, "Render pattern plot", "plot", 1, "plot.svg"},
      // A picture format typed in the name chooses it, whichever filter is shown.
      {pattern_ui_dialog_render, "Render pattern plot", "plot.svg", 0, "plot.svg"},
      {pattern_ui_dialog_render, "Render pattern plot", "plot.Png", 1, "plot.Png"},
      {pattern_ui_dialog_render, "Render pattern plot", "plot.jpg", 0, "plot.jpg.png"},
      {pattern_ui_dialog_export, "Export pattern data", "p", 0, "p.tuvexp"},
      {pattern_ui_dialog_export, "Export pattern data", "q", 1, "q.ant"},
      // A name typed with a folder stays in that folder.
      {pattern_ui_dialog_render, "Render pattern plot", "sub/image", 0, "sub/image.png"},
  };
  // The last row types a name inside this folder.
  g_mkdir(in_dir("sub").c_str(), 0700);
  for (const auto& c : cases) {
    // Without this, seen[0] would still be the dialog of the first row.
    seen.clear();
    script = {save_as(dir, c.typed, c.filter)};
    char* result = c.chooser(nullptr);
    ASSERT_NE(result, nullptr) << c.typed;
    EXPECT_EQ(std::string(result), in_dir(c.result));
    // The chooser hands over a newly allocated name that the caller must free with g_free.
    g_free(result);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].title, c.title);
  }
  // TearDown can remove dir only once this subfolder is gone.
  g_rmdir(in_dir("sub").c_str());
}

// A quit while a save chooser is open: it ends with no name (it used to be run again and
// again until destroyed), and no message or chooser shows after it.
TEST_F(DialogTest, QuitEndsTheDialogsWithoutAnAnswer) {
  // The only scripted step asks for the quit from inside the running chooser, so the calls below
  // are made with the quit already in force.
  script = {[](GtkDialog*) {
    dialog_run_quit(nullptr, nullptr);
    return GTK_RESPONSE_NONE;
  }};
  EXPECT_EQ(nullptr, pattern_ui_dialog_save(nullptr));
  EXPECT_EQ(nullptr, pattern_ui_dialog_open(nullptr));
  EXPECT_FALSE(pattern_ui_dialog_yesno(nullptr, "Remove pattern data", "Sure?"));
  pattern_ui_dialog(nullptr, GTK_MESSAGE_ERROR, "Antenna pattern", "Unable to save the file.");
  // Four dialogs were asked for and one was recorded: the first, which was open when the quit
  // came.
  EXPECT_EQ(1u, seen.size()) << "shown after the quit";
  // The quit outlasts the dialog it interrupted, as the calls above rely on, so it has to be
  // lifted or later tests in this process would get no dialogs.
  dialog_run_reset();
}

// Each chooser is opened once, and the scripted step reads its filters while the dialog still
// exists.
TEST_F(DialogTest, FilterNamesAndOrder) {
  struct {
    char* (*chooser)(GtkWidget*);
    std::vector<std::string> names;
  } cases[] = {
      {pattern_ui_dialog_save,
       {"Antenna pattern project (*.lobp.gz)", "Antenna pattern project (*.lobp)"}},
      {pattern_ui_dialog_render, {"PNG image", "SVG image"}},
      {pattern_ui_dialog_export, {"TUVEX file (*.tuvexp)", "Radiomobile file (*.ant)"}},
      {[](GtkWidget* w) { return pattern_ui_dialog_open(w); },
       {"Antenna pattern project (*.lobp.gz, *.lobp)"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    script = {[&](GtkDialog* d) {
      GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
      for (GSList* l = filters; l; l = l->next)
        names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
      // The caller owns only the list cells; the filters in them belong to the chooser and must
      // not be released here.
      g_slist_free(filters);
      // Cancelling makes the chooser return null, which is checked below.
      return GTK_RESPONSE_CANCEL;
    }};
    EXPECT_EQ(c.chooser(nullptr), nullptr);
    EXPECT_EQ(names, c.names);
  }
}

// The argument is inserted as literal text in a markup message: "<", ">" and "&" become entities,
// while the "%s" inside it stays as it is because the finished text is not formatted a second
// time.
TEST_F(DialogTest, MessageArgumentsAreEscaped) {
  pattern_ui_dialog(nullptr, GTK_MESSAGE_ERROR, "Antenna pattern", "Invalid file format:\n%s",
                    "/tmp/<b>&%s.ant");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Antenna pattern");
  EXPECT_EQ(seen[0].text, "Invalid file format:\n/tmp/&lt;b&gt;&amp;%s.ant");
}

// Every round looks up the button that carries a response, notes its label and answers with that
// same response, which the question must return unchanged.
TEST_F(DialogTest, UnsavedQuestionButtons) {
  struct {
    int response;
    const char* label;
  } buttons[] = {
      {GTK_RESPONSE_CANCEL, "_Cancel"}, {GTK_RESPONSE_YES, "_Save"}, {GTK_RESPONSE_NO, "_Discard"}};
  for (const auto& b : buttons) {
    std::string label;
    script = {[&](GtkDialog* d) {
      GtkWidget* w = gtk_dialog_get_widget_for_response(d, b.response);
      // A response without a button gives an empty label, so the comparison below fails instead of
      // a null pointer being read.
      label = w ? gtk_button_get_label(GTK_BUTTON(w)) : "";
      return b.response;
    }};
    EXPECT_EQ(pattern_ui_dialog_ask_unsaved(nullptr), b.response);
    EXPECT_EQ(label, b.label);
  }
  // seen is not cleared between the rounds, so this is the first of the three questions.
  EXPECT_EQ(seen[0].title, "Project");
  EXPECT_EQ(seen[0].text, "There are some unsaved changes.\nDo you want to save them?");
}

TEST_F(DialogTest, YesNo) {
  // The steps are used up in order, one for each call below. Closing the window gives
  // GTK_RESPONSE_DELETE_EVENT, which must count as a no.
  script = {[](GtkDialog*) { return GTK_RESPONSE_YES; }, [](GtkDialog*) { return GTK_RESPONSE_NO; },
            [](GtkDialog*) { return GTK_RESPONSE_DELETE_EVENT; }};
  EXPECT_TRUE(pattern_ui_dialog_yesno(nullptr, "Remove pattern data", "Really?"));
  EXPECT_FALSE(pattern_ui_dialog_yesno(nullptr, "Remove pattern data", "Really?"));
  EXPECT_FALSE(pattern_ui_dialog_yesno(nullptr, "Remove pattern data", "Really?"));
}

TEST_F(DialogTest, ImportChoosesSeveralFiles) {
  // Starts as false so that the test fails if the scripted step never runs.
  bool multiple = false;
  script = {[&](GtkDialog* d) {
    multiple = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(d));
    return GTK_RESPONSE_CANCEL;
  }};
  EXPECT_EQ(pattern_ui_dialog_import(nullptr), nullptr);
  EXPECT_TRUE(multiple);
  EXPECT_EQ(seen[0].title, "Import files");
}

TEST_F(DialogTest, About) {
  std::string name, version, logo;
  GtkLicense license = GTK_LICENSE_UNKNOWN;
  script = {[&](GtkDialog* d) {
    GtkAboutDialog* a = GTK_ABOUT_DIALOG(d);
    // The getters return strings that belong to the dialog; they are copied here because the
    // checks come after it has closed.
    name = gtk_about_dialog_get_program_name(a);
    version = gtk_about_dialog_get_version(a);
    logo = gtk_about_dialog_get_logo_icon_name(a);
    license = gtk_about_dialog_get_license_type(a);
    return GTK_RESPONSE_CLOSE;
  }};
  pattern_ui_dialog_about(nullptr);
  EXPECT_EQ(name, "lobeplot");
  EXPECT_EQ(version, "1.1.1-git");
  EXPECT_EQ(logo, "lobeplot");
  EXPECT_EQ(license, GTK_LICENSE_GPL_2_0);
}

// Works on plain strings, so it needs neither the fixture nor a display. The match is at the end
// of the name and ignores case. A name that is nothing but the extension counts as having it, and
// "png" without the dot does not.
TEST(DialogExt, HasExtension) {
  struct {
    const char* name;
    const char* ext;
    bool has;
  } cases[] = {{"x.lobp.gz", ".lobp.gz", true}, {"x.LOBP.GZ", ".lobp.gz", true},
               {"x.gz", ".lobp.gz", false},     {"image.PNG", ".png", true},
               {"image", ".png", false},        {".png", ".png", true},
               {"png", ".png", false}};
  for (const auto& c : cases) EXPECT_EQ(pattern_ui_dialog_has_ext(c.name, c.ext), c.has) << c.name;
}

}  // namespace
