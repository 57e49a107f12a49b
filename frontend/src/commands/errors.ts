export const GENERIC_ERROR = "操作未完成，请重试。";

export function errorText(error: unknown): string {
  return typeof error === "string" ? error : GENERIC_ERROR;
}

const KEY_FIELD_ERRORS = new Set([
  "请输入 API 密钥。",
  "请提供有效的 API 密钥",
  "API 地址已更改或没有可复用密钥，请填写对应密钥。",
  "请输入此地址对应的密钥。",
  "无法获取模型，请检查密钥及访问权限。",
]);

export function isKeyFieldError(message: unknown): boolean {
  return typeof message === "string" && KEY_FIELD_ERRORS.has(message);
}
