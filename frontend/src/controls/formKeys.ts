import type { KeyboardEvent } from "react";

// A form's key handler: Enter submits only from a text field or the submit
// button. WebKitGTK also submits on Enter in a focused radio button or
// checkbox, which would apply the form from an option the user only visited.
export function keepEnterOffOptions(event: KeyboardEvent<HTMLFormElement>): void {
  const target = event.target;
  if (event.key === "Enter" && target instanceof HTMLInputElement && (target.type === "radio" || target.type === "checkbox")) {
    event.preventDefault();
  }
}
