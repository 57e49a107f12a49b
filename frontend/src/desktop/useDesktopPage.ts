import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, incomingTool, sharedCommands, subscribeIncoming, type Connection } from "../commands";
import { filterClaudeModels, pickDefaultClaudeModel } from "./claudeModels";
import { builtinRelayOrigins } from "../pickers/relayOrigins";
import { storedKeyElsewhere } from "../pickers/storedKey";

export interface DesktopInstallation {
  installed: boolean;
  platform?: string;
  runtimeMissing?: boolean;
}

// What the page keeps while another tab is open.
export interface DesktopDraft {
  connection: Connection;
  models: string[];
  modelDiscovery: boolean;
  context1m: boolean;
  allowAllWebsites: boolean;
  expanded: boolean;
  hasSavedKey: boolean;
  savedKey: string;
  // The address the stored key belongs to ("" when none, or when the stored
  // one fails the address rule: the stored key then goes nowhere by itself).
  savedBaseUrl: string;
  // The user has edited the key field since a stored key was laid on it.
  keyEdited: boolean;
  addressEdited: boolean;
  // What the files held when the form was last laid from them (null: never).
  read: ReadFields | null;
}

// The fields a status answer lays on the form, besides the stored key.
export interface ReadFields {
  baseUrl: string;
  model: string;
  models: string[];
  modelDiscovery: boolean;
  context1m: boolean;
  allowAllWebsites: boolean;
}

// Slots that the desktop page alone fills and reads; they outlive the page.
export interface DesktopSlots {
  draft?: DesktopDraft;
  // The last answer that said installed.
  installation?: DesktopInstallation;
}

interface DesktopStatus {
  hasKey?: boolean;
  apiKey?: string | null;
  models?: unknown[] | null;
  baseUrl?: string | null;
  model?: string | null;
  modelDiscovery?: boolean;
  context1m?: boolean;
  allowAllWebsites?: boolean;
}

export const SAVED_TEXT = "桌面配置已保存，重新打开 Claude 后生效。";
export const NO_MODEL_TEXT = "未发现原生 Claude 模型，请在更多设置中填写模型名称。";
export const INSTALL_POLL_MS = 10_000;
export const MODELS_DELAY_MS = 350;
export const SUCCESS_MS = 3_000;

const flag = (value: unknown, fallback: boolean) => (typeof value === "boolean" ? value : fallback);
const failureText = (error: unknown, fallback: string) => (typeof error === "string" ? error : fallback);

// What an answer says of the stored key: whether there is one, the key as the
// back end returned it, and the address it belongs to.
function storedKeyOf(status: DesktopStatus): Pick<DesktopDraft, "hasSavedKey" | "savedKey" | "savedBaseUrl"> {
  return { hasSavedKey: status.hasKey === true, savedKey: status.apiKey ?? "", savedBaseUrl: status.baseUrl ?? "" };
}

function readFields(status: DesktopStatus, current: DesktopDraft, fromLink: boolean): ReadFields {
  return {
    baseUrl: status.baseUrl ? status.baseUrl : current.connection.baseUrl,
    model: status.model ? status.model : fromLink ? "" : current.connection.model,
    models: filterClaudeModels(Array.isArray(status.models) ? status.models : []),
    modelDiscovery: flag(status.modelDiscovery, true),
    context1m: flag(status.context1m, true),
    allowAllWebsites: flag(status.allowAllWebsites, false),
  };
}

function formFields(form: DesktopDraft): ReadFields {
  const { connection, models, modelDiscovery, context1m, allowAllWebsites } = form;
  return { baseUrl: connection.baseUrl, model: connection.model, models, modelDiscovery, context1m, allowAllWebsites };
}

// The form with `fields` laid on it, the key field set to `apiKey`, and the
// stored key as the status names it.
function laidOn(form: DesktopDraft, fields: ReadFields, status: DesktopStatus, apiKey: string): DesktopDraft {
  const { baseUrl, model, ...rest } = fields;
  return { ...form, ...storedKeyOf(status), ...rest, connection: { baseUrl, model, apiKey } };
}

const sameValue = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

// A draft laid over what the files hold now: a field the user left as the
// files gave it follows them (they may have changed while the tab was away),
// and so does a key the user did not edit; what the user changed stays.
export function followFiles(form: DesktopDraft, status: DesktopStatus): DesktopDraft {
  const fresh = readFields(status, form, false);
  const now = formFields(form);
  const was = form.read;
  const fields = Object.fromEntries(
    (Object.keys(fresh) as (keyof ReadFields)[]).map((name) => [name, was && sameValue(now[name], was[name]) ? fresh[name] : now[name]]),
  ) as unknown as ReadFields;
  return { ...laidOn(form, fields, status, form.keyEdited ? form.connection.apiKey : status.apiKey ?? ""), read: fresh };
}

function defaults(): DesktopDraft {
  return {
    connection: { baseUrl: builtinRelayOrigins()[0] ?? "", apiKey: "", model: "" },
    models: [],
    modelDiscovery: true,
    context1m: true,
    allowAllWebsites: false,
    expanded: false,
    hasSavedKey: false,
    savedKey: "",
    savedBaseUrl: "",
    keyEdited: false,
    addressEdited: false,
    read: null,
  };
}

// The Claude desktop page's state and work: the installation watch, the
// status load, the one-at-a-time runner, links, the model list and apply.
export function useDesktopPage(slots: DesktopSlots) {
  const commands = sharedCommands().claude;
  const [start] = useState(() => slots.draft);
  const [form, setForm] = useState<DesktopDraft>(() => start ?? defaults());
  // A page that comes back with a draft reads the status too (below).
  const [loading, setLoading] = useState(true);
  const [installation, setInstallation] = useState<DesktopInstallation | undefined>(slots.installation);
  const [detectionError, setDetectionError] = useState("");
  const [watch, setWatch] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [modelsMessage, setModelsMessage] = useState("");
  const [fetchingModels, setFetchingModels] = useState(false);
  const [refreshCount, setRefreshCount] = useState(0);
  // 刷新 was pressed for this key and address and its fetch has not been
  // tried yet: that one fetch may send the stored key elsewhere.
  const refreshAsked = useRef<{ apiKey: string; baseUrl: string } | null>(null);
  const [keyShown, setKeyShown] = useState(false);
  const [repairDismissed, setRepairDismissed] = useState(false);
  const [repairOpening, setRepairOpening] = useState(false);

  const shown = useRef(true);
  const running = useRef(false);
  const linkPending = useRef(false);
  const installed = installation?.installed === true;
  const live = useRef({ loading, installed, form });
  live.current = { loading, installed, form };

  const update = useCallback((change: Partial<DesktopDraft>) => setForm((current) => ({ ...current, ...change })), []);
  const setConnection = useCallback(
    (change: Partial<Connection>) => setForm((current) => ({ ...current, connection: { ...current.connection, ...change } })),
    [],
  );

  const applyDraftOver = useCallback((status: DesktopStatus) => setForm((current) => followFiles(current, status)), []);

  // Status and link answers set the same fields; a link also sets the model
  // when it has none and forgets a hand-typed address.
  const applyStatus = useCallback((status: DesktopStatus, fromLink: boolean) => {
    setForm((current) => {
      const read = readFields(status, current, fromLink);
      return {
        ...laidOn(current, read, status, status.apiKey ?? ""),
        keyEdited: false,
        addressEdited: fromLink ? false : current.addressEdited,
        read,
      };
    });
  }, []);

  const handleLinkRef = useRef<() => void>(() => undefined);

  const run = useCallback(async (task: () => Promise<unknown>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError("");
    setSuccess("");
    try {
      await task();
    } catch (failure) {
      if (shown.current) setError(errorText(failure));
    } finally {
      running.current = false;
      if (shown.current) {
        setBusy(false);
        if (linkPending.current) handleLinkRef.current();
      }
    }
  }, []);

  handleLinkRef.current = () => {
    if (running.current || live.current.loading || !live.current.installed) {
      linkPending.current = true;
      return;
    }
    linkPending.current = false;
    void run(async () => {
      const answer = (await commands.incomingClaudeDesktop()) as DesktopStatus | null;
      if (answer === null || answer === undefined || !shown.current) return;
      applyStatus(answer, true);
      setSuccess(SAVED_TEXT);
    });
  };

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  // Installation watch: at once, every 10 s until the app is found complete,
  // and on every focus of the window.
  useEffect(() => {
    let alive = true;
    let pending = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    const check = () => {
      if (pending || running.current) return;
      pending = true;
      commands
        .claudeDesktopInstallation()
        .then(
          (answer) => {
            if (!alive) return;
            const found = (answer ?? { installed: false }) as DesktopInstallation;
            slots.installation = found.installed === true ? found : undefined;
            setInstallation(found);
            setDetectionError("");
            if (found.installed === true && found.runtimeMissing !== true) clearInterval(timer);
          },
          (failure) => {
            if (alive && !slots.installation) setDetectionError(failureText(failure, "无法检测安装状态，请重试。"));
          },
        )
        .finally(() => {
          pending = false;
        });
    };
    window.addEventListener("focus", check);
    check();
    timer = setInterval(check, INSTALL_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
      window.removeEventListener("focus", check);
    };
  }, [commands, slots, watch]);

  // Status load; a page that opened with a draft is laid over it (followFiles).
  useEffect(() => {
    let alive = true;
    commands
      .claudeDesktopStatus()
      .then(
        (status) => {
          if (!alive) return;
          const read = (status ?? {}) as DesktopStatus;
          if (start) applyDraftOver(read);
          else applyStatus(read, false);
        },
        (failure) => {
          if (alive) setError(failureText(failure, "无法读取桌面版状态。"));
        },
      )
      .finally(() => {
        if (alive) setLoading(false);
      });
    return () => {
      alive = false;
    };
  }, [commands, start, applyStatus, applyDraftOver]);

  // Links: asked at once, on every event, when loading ends and when the installed state changes.
  const lookForLink = useCallback(() => {
    incomingTool().then(
      (target) => {
        if (shown.current && target === "claude-desktop") handleLinkRef.current();
      },
      () => undefined,
    );
  }, []);
  useEffect(() => subscribeIncoming(lookForLink), [lookForLink]);
  useEffect(() => lookForLink(), [lookForLink, loading, installed]);

  // The draft follows the form once loading is over.
  useEffect(() => {
    if (!loading) slots.draft = form;
  }, [slots, loading, form]);

  useEffect(() => {
    if (!success) return undefined;
    const timer = setTimeout(() => setSuccess(""), SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [success]);

  // The model list, 350 ms after its inputs settle, only while it can help.
  const { expanded, addressEdited, keyEdited, savedBaseUrl } = form;
  const { apiKey, baseUrl } = form.connection;
  useEffect(() => {
    // A 刷新 counts for the run it started only, whether or not it fetches.
    const asked = refreshAsked.current;
    refreshAsked.current = null;
    const refreshed = asked !== null && asked.apiKey === apiKey && asked.baseUrl === baseUrl;
    const held = addressEdited || (storedKeyElsewhere(keyEdited, savedBaseUrl, baseUrl) && !refreshed);
    if (!expanded || loading || !installed || held || apiKey.trim() === "") {
      setFetchingModels(false);
      return undefined;
    }
    let current = true;
    setFetchingModels(true);
    setModelsMessage("");
    const timer = setTimeout(() => {
      commands.models({ apiKey, baseUrl }).then(
        (answer) => {
          if (!current) return;
          const models = filterClaudeModels(Array.isArray(answer) ? answer : []);
          setForm((form) => ({
            ...form,
            models,
            connection: form.connection.model ? form.connection : { ...form.connection, model: pickDefaultClaudeModel(models) },
          }));
          setModelsMessage(models.length === 0 ? "未发现原生 Claude 模型，可手动填写。" : "");
          setFetchingModels(false);
        },
        (failure) => {
          if (!current) return;
          setModelsMessage(failureText(failure, "模型获取失败，可手动填写。"));
          setFetchingModels(false);
        },
      );
    }, MODELS_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [commands, expanded, loading, installed, apiKey, baseUrl, addressEdited, keyEdited, savedBaseUrl, refreshCount]);

  const apply = useCallback(
    () =>
      run(async () => {
        const { connection, keyEdited, savedBaseUrl, modelDiscovery, context1m, allowAllWebsites } = live.current.form;
        let models = live.current.form.models;
        if (models.length === 0 && connection.apiKey.trim() !== "" && !storedKeyElsewhere(keyEdited, savedBaseUrl, connection.baseUrl)) {
          const answer: unknown = await commands.models({ apiKey: connection.apiKey, baseUrl: connection.baseUrl });
          models = filterClaudeModels(Array.isArray(answer) ? answer : []);
          update({ models });
        }
        const model = connection.model || pickDefaultClaudeModel(models);
        if (!model) {
          update({ expanded: true });
          throw NO_MODEL_TEXT;
        }
        setConnection({ model });
        const answer = (await commands.configureClaudeDesktop({
          // A key the user did not edit is the stored one: an empty key lets
          // the back end keep it, for the address it is stored with only.
          connection: { baseUrl: connection.baseUrl, apiKey: keyEdited ? connection.apiKey : "", model },
          options: { modelDiscovery, context1m, allowAllWebsites, models },
        })) as DesktopStatus;
        const stored = storedKeyOf(answer ?? {});
        // The files hold what was sent now.
        const read = { baseUrl: connection.baseUrl, model, models, modelDiscovery, context1m, allowAllWebsites };
        setForm((form) => ({
          ...form,
          ...stored,
          connection: { ...form.connection, apiKey: stored.savedKey },
          keyEdited: false,
          addressEdited: false,
          read,
        }));
        setSuccess(SAVED_TEXT);
      }),
    [commands, run, update, setConnection],
  );

  const repair = useCallback(async () => {
    setRepairOpening(true);
    try {
      await commands.openClaudeDesktopOfflineInstaller();
    } catch (failure) {
      if (shown.current) setError(failureText(failure, "无法打开 Claude 官方离线安装包。"));
    } finally {
      if (shown.current) setRepairOpening(false);
    }
  }, [commands]);

  const disabled = busy || loading;
  const maySubmit = !disabled && installed;
  const repairShown =
    installed && installation?.platform === "windows" && installation.runtimeMissing === true && !repairDismissed && !error && !success;

  return {
      form,
      update,
      setConnection,
      loading,
      installation,
      detectionError,
      busy,
      disabled,
      maySubmit,
      error,
      success,
      modelsMessage,
      fetchingModels,
      keyShown,
      setKeyShown,
      repairShown,
      repairOpening,
      run,
      apply,
      repair,
      recheck: () => setWatch((count) => count + 1),
      refreshModels: () => {
        const { apiKey, baseUrl } = live.current.form.connection;
        refreshAsked.current = { apiKey, baseUrl };
        update({ addressEdited: false });
        setRefreshCount((count) => count + 1);
      },
      openInstaller: () => run(() => commands.openClaudeDesktopInstaller()),
      closeBanner: () => {
        if (error || success) {
          setError("");
          setSuccess("");
        } else setRepairDismissed(true);
      },
      setModelsMessage,
  };
}
