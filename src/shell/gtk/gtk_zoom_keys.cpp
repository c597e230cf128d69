/*
 * Turns key presses on the web view into zoom steps: the GDK event is rewritten as modifiers and a
 * key name, the shared zoom rules choose a step from these, and the view's current level is moved
 * by it.
 */
#include "shell/gtk/gtk_zoom_keys.hpp"

#include "shell/zoom_keys.hpp"

namespace kelvo::shell {
namespace {

PressedKey pressed_key(const GdkEventKey& event) {
  PressedKey pressed;
  if (event.state & GDK_CONTROL_MASK) pressed.modifiers |= Accelerator::Control;
  if (event.state & GDK_SHIFT_MASK) pressed.modifiers |= Accelerator::Shift;
  if (event.state & GDK_MOD1_MASK) pressed.modifiers |= Accelerator::Alt;
  if (event.state & GDK_SUPER_MASK) pressed.modifiers |= Accelerator::Super;
  // GDK has already applied Shift to the key value: on a US keyboard Ctrl+Shift+= arrives as plus,
  // giving "Plus" with Control and Shift set (2 | 1 = 3).
  switch (event.keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
      pressed.names = {"Plus"};
      break;
    case GDK_KEY_equal:
      pressed.names = {"Equal"};
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      pressed.names = {"Minus"};
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      pressed.names = {"0"};
      break;
    default:
      break;
  }
  return pressed;
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const auto step = zoom_step_of(pressed_key(*event));
  // FALSE passes the key on to the web view's own handling; TRUE below keeps it from the page.
  if (!step) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  webkit_web_view_set_zoom_level(view, zoom_level_after(webkit_web_view_get_zoom_level(view), *step));
  return TRUE;
}

}  // namespace

void follow_zoom_keys(WebKitWebView* view) { g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr); }

}  // namespace kelvo::shell
