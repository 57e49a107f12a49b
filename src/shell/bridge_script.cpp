/*
 * Holds the page's half of the command channel and builds the texts the back end sends to it.
 * invoke posts a command as JSON text and settles its promise from the text made by reply_text. A
 * Channel travels as its numeric id, and channel_delivery_script uses that id to reach the page's
 * onmessage. listen registers its channel before invoking, so a message that arrives ahead of the
 * reply already finds its handler; a failed listen removes the channel again. Messages for an
 * unknown id are dropped.
 */
#include "shell/bridge_script.h"

#include <vector>

namespace lumivane::shell {

namespace {

// Replies travel as one JSON text ({"ok":…}) so that a rejection carries the
// error value itself, not an Error wrapping it.
constexpr std::string_view kBridge = R"JS((function () {
  'use strict';
  if (window.__LUMIVANE__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumivane;
  var channels = new Map();
  var nextChannelId = 1;
  var listenerChannels = new Map();

  class Channel {
    constructor() {
      this.id = nextChannelId++;
      this.onmessage = function () {};
      channels.set(this.id, this);
    }
    toJSON() {
      return { __channel__: this.id };
    }
  }

  function invoke(cmd, args) {
    if (!handler) return Promise.reject('IPC is unavailable');
    var text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return handler.postMessage(text).then(function (reply) {
      var answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  function listen(event, handlerFn) {
    var channel = new Channel();
    channel.onmessage = handlerFn;
    return invoke('plugin:event|listen', { event: event, handler: channel }).then(
      function (id) { listenerChannels.set(id, channel.id); return id; },
      function (error) { channels.delete(channel.id); throw error; });
  }

  function unlisten(event, id) {
    channels.delete(listenerChannels.get(id));
    listenerChannels.delete(id);
    return invoke('plugin:event|unlisten', { event: event, eventId: id }).then(function () {
      return undefined;
    });
  }

  function deliver(id, message) {
    var channel = channels.get(id);
    if (!channel) return;
    try {
      channel.onmessage(message);
    } catch (error) {
      setTimeout(function () { throw error; });
    }
  }

  Object.defineProperty(window, '__LUMIVANE__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, Channel: Channel, __deliver: deliver,
      relay: Object.freeze({ origins: Object.freeze(@RELAY_ORIGINS@), service: @SERVICE_ORIGIN@ }) }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

}  // namespace

std::string bridge_script(std::span<const std::string> relay_origins, std::string_view service_origin) {
  // ASCII-only JSON is a valid JavaScript expression.
  auto literal = [](const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); };
  std::string script(kBridge);
  auto put = [&script](std::string_view token, const std::string& text) {
    // The token must occur in the script: for a missing one find gives npos, and replace would
    // throw out_of_range. Only the first occurrence is replaced.
    script.replace(script.find(token), token.size(), text);
  };
  put("@RELAY_ORIGINS@", literal(Json(std::vector<std::string>(relay_origins.begin(), relay_origins.end()))));
  put("@SERVICE_ORIGIN@", literal(Json(std::string(service_origin))));
  return script;
}

// The leading test makes the script do nothing in a page without the bridge. Channel 3 with
// message {"a":1} ends in __deliver(3,{"a":1});
std::string channel_delivery_script(int64_t channel, const Json& message) {
  // ASCII-only JSON is a valid JavaScript expression.
  return "window.__LUMIVANE__&&window.__LUMIVANE__.__deliver(" + std::to_string(channel) + "," +
         message.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
}

// The "ok" flag tells invoke which member to read: a result of 5 gives {"ok":true,"value":5},
// while a failure puts its error under "error", which becomes the rejection value.
std::string reply_text(const Result<Json>& result) {
  Json answer = Json::object();
  answer["ok"] = result.has_value();
  if (result) {
    answer["value"] = *result;
  } else {
    answer["error"] = result.error();
  }
  return answer.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace lumivane::shell
