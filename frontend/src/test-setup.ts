import "@testing-library/jest-dom/vitest";
import "./runtime/effects";
